#pragma once
// The base of every product button: at least 44 by 44 pixels, the label font `button`
// unless the content sets its own, clicks answered anywhere inside the style's shape, and
// no pressed or hover effect. A button either paints itself (subclasses) or shows a content
// widget, which is centred and lets every click through to the button.
//
// The keyboard reaches it with Tab (a click does not take the focus from a text field); while
// it has the focus it shows the focus ring, and Return, Enter and Space press it. The default
// button of a window or sheet takes Return and Enter wherever the focus is, unless another
// button has it.

#include "ApplicationLibrary/foundation/KelvraHitAreaButtonStyle.h"

#include <QAbstractButton>
#include <QList>

class QShortcut;

#include <functional>

namespace kelvra {

class KelvraFocusRing;

class KelvraHitAreaButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit KelvraHitAreaButton(QWidget* parent = nullptr,
                                 KelvraHitAreaButtonStyle style = KelvraHitAreaButtonStyle::rectangle());

    // Takes ownership of `content`; it fills the button up to its own maximum size.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

    void setHitAreaStyle(KelvraHitAreaButtonStyle style);
    // Runs `action` on every click (in addition to the clicked() signal).
    void setAction(std::function<void()> action);

    // Makes this the button that Return and Enter press in its window while it shows and is
    // enabled.
    void setDefault(bool isDefault);
    bool isDefault() const { return !m_defaultKeys.isEmpty(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool hitButton(const QPoint& position) const override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeContent();

    KelvraHitAreaButtonStyle m_style;
    KelvraFocusRing* m_focusRing;
    QList<QShortcut*> m_defaultKeys;
    QWidget* m_content = nullptr;
    QMetaObject::Connection m_action;
};

} // namespace kelvra
