#pragma once
// The keyboard's place while an overlay covers its window (the menu drawer, a confirmation):
// when the overlay shows, the focus moves onto it, so the first Tab reaches its first control
// and nothing behind it keeps the keys; Tab and Shift+Tab then go round the overlay's own
// controls only; when it hides or goes, the focus returns to where it was. The overlay owns
// the scope and hands Tab to moveFocus() from its focusNextPrevChild().

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace kelvra {

class KelvraFocusScope : public QObject {
    Q_OBJECT

public:
    explicit KelvraFocusScope(QWidget& overlay);

    // The next (or previous) control of the overlay that Tab reaches, going round; false when
    // it has none.
    bool moveFocus(bool next);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void enter();
    void leave();

    QWidget& m_overlay;
    QPointer<QWidget> m_before;
    bool m_inside = false;
};

} // namespace kelvra
