#pragma once
// One application or program offered for a rule: its icon, name, desktop-file id or path,
// and the "Not set" menu of the four actions; choosing one adds the rule at once. Its
// objectName is "kelvra.macAppFilter.candidate." followed by the candidate's id; the menu
// button adds ".menu".

#include "ApplicationLibrary/catalog/KelvraAppFilterCandidate.h"

#include <QWidget>

class QMenu;
class QToolButton;

namespace kelvra {

class KelvraAppFilterIcon;
class KelvraTextLabel;

class KelvraAppFilterCandidateRow : public QWidget {
    Q_OBJECT

public:
    static constexpr int iconSide = 28;
    static constexpr int spacing = 12;
    static constexpr int verticalInset = 6;
    static constexpr int menuWidth = 190;

    explicit KelvraAppFilterCandidateRow(const KelvraAppFilterCandidate& candidate, QWidget* parent = nullptr);

    const KelvraAppFilterCandidate& candidate() const { return m_candidate; }
    QToolButton* menuButton() const { return m_button; }
    QMenu* menu() const { return m_menu; }
    void setEditable(bool editable);
    void retranslate();

Q_SIGNALS:
    void chosen(const kelvra::KelvraAppFilterCandidate& candidate, kelvra::KelvraAppFilterAction action);

private:
    KelvraAppFilterCandidate m_candidate;
    QToolButton* m_button;
    QMenu* m_menu;
};

} // namespace kelvra
