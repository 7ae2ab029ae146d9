#pragma once
// The editor's "Limitations" group: a header that expands and collapses it, and the list of
// what per-application rules cannot do, each entry after a bullet. The header's objectName
// is "kelvra.macAppFilter.limits".

#include <QWidget>

namespace kelvra {

class KelvraHitAreaButton;
class KelvraTextLabel;

class KelvraAppFilterLimitations : public QWidget {
    Q_OBJECT

public:
    explicit KelvraAppFilterLimitations(QWidget* parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    void retranslate();

    KelvraHitAreaButton* header() const { return m_header; }

Q_SIGNALS:
    void toggled(bool expanded);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshChevron();

    KelvraHitAreaButton* m_header;
    KelvraTextLabel* m_title;
    QWidget* m_chevron;
    QWidget* m_list;
    QList<KelvraTextLabel*> m_entries;
    bool m_expanded = false;
};

} // namespace kelvra
