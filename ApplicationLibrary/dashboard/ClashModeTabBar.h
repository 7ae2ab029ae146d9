#pragma once
// The routing modes as a row of equal tabs on the selector surface, the selected one on a
// highlight that slides to a newly chosen tab.

#include <QPropertyAnimation>
#include <QRectF>
#include <QStringList>
#include <QWidget>

class QAbstractButton;
class QHBoxLayout;

namespace kelvra {

class ClashModeTabBar : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QRectF highlight READ highlight WRITE setHighlight)

public:
    explicit ClashModeTabBar(QWidget* parent = nullptr);

    // Rebuilds the tabs when the list differs.
    void setModes(const QStringList& modes);
    // `animated`: the highlight slides from the old tab (a tab chosen by the user).
    void setSelected(const QString& mode, bool animated);
    QList<QAbstractButton*> tabs() const { return m_tabs; }

    QRectF highlight() const { return m_highlight; }
    void setHighlight(const QRectF& rect);

Q_SIGNALS:
    void chosen(const QString& mode);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRectF targetRect() const;
    void restyle();

    QHBoxLayout* m_row;
    QStringList m_modes;
    QString m_selected;
    QList<QAbstractButton*> m_tabs;
    QRectF m_highlight;
    QPropertyAnimation m_slide;
};

} // namespace kelvra
