#pragma once
// One row of a list of rules on the on-demand pages: a button across the whole row showing
// a title in medium weight over a caption line (both plain text, as given) and a chevron.
// Its context menu moves the row up or down or deletes it, the desktop's way of editing a
// list in place.

#include <QAbstractButton>

class QLabel;
class QMenu;

namespace kelvra {

class OnDemandRuleRow : public QAbstractButton {
    Q_OBJECT

public:
    // An empty `caption` shows no caption line.
    OnDemandRuleRow(const QString& title, const QString& caption, const QString& name, QWidget* parent = nullptr);

    void setMoveEnabled(bool up, bool down);
    // The row's context menu (built on each request).
    QMenu* makeMenu();

    QSize sizeHint() const override;

Q_SIGNALS:
    // -1 moves the row up one place, +1 down one place.
    void moveRequested(int offset);
    void deleteRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool m_up = false;
    bool m_down = false;
};

} // namespace kelvra
