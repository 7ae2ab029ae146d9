#pragma once
// The native view of one terminal surface and the source of all its input: it keeps the
// surface's life, size, scale, focus and ticking in a TerminalSurfaceCoordinator, follows
// its window, screen and palette (dark when the window colour is dark), paints the kit's
// frame, and turns keys, the input method, the pointer, the wheel and the edit commands
// into kit input. Tab stays in the view, and every Ctrl or Alt combination goes to the
// terminal rather than to a shortcut. Main thread only.

#include "GhosttyTerminal/TerminalKitTypes.h"
#include "GhosttyTerminal/TerminalPointerSelection.h"
#include "GhosttyTerminal/TerminalSurfaceOptions.h"
#include "GhosttyTerminal/TerminalSurfaceViewDelegate.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace kelvra {

class TerminalController;
class TerminalKeyEventHandler;
class TerminalSurfaceCoordinator;

class AppTerminalView : public QWidget, public TerminalKitPlatformView {
    Q_OBJECT

public:
    explicit AppTerminalView(QWidget* parent = nullptr);
    ~AppTerminalView() override;

    TerminalDelegateReference delegate() const;
    // Held weakly, here and by the callback bridge, so kit actions reach it.
    void setDelegate(const TerminalDelegateReference& delegate);
    const std::shared_ptr<TerminalController>& controller() const;
    // A different controller object rebuilds the surface.
    void setController(std::shared_ptr<TerminalController> controller);
    const TerminalSurfaceOptions& configuration() const;
    // Options that differ rebuild the surface.
    void setConfiguration(const TerminalSurfaceOptions& configuration);

    // Told of every focus change of the view (not when it leaves its window).
    std::function<void(bool focused)> onFocusChange;

    const std::shared_ptr<TerminalSurfaceCoordinator>& coordinator() const { return m_core; }
    TerminalKeyEventHandler* inputHandler() const { return m_inputHandler.get(); }

    void setDisplayVisible(bool visible);
    void sendText(const QString& text);
    bool performBindingAction(const QString& action);

    // Where a right click at `point` should open the selection menu; none when it should
    // go to the terminal.
    std::optional<QPointF> selectionMenuPoint(QPointF point);
    QMenu* makeSelectionMenu();
    bool copySelectionToPasteboard();
    // The selection menu last opened (for tests and accessibility); null when none is open.
    QMenu* openSelectionMenu() const { return m_pointerSelection.openMenu(); }

    std::optional<QPointF> pointerSelectionStartPoint() const { return m_pointerSelection.startPoint(); }
    std::optional<QRectF> lastPointerSelectionRect() const { return m_pointerSelection.lastRect(); }

    // Whether the palette's window colour is dark.
    bool isDarkAppearance() const;

    void terminalKitNeedsDisplay(const QRectF& logicalRect) override;
    void terminalKitSetPointerShape(Qt::CursorShape shape) override;

public Q_SLOTS:
    void copy();
    void paste();
    void selectAll();

protected:
    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void setup();
    void attachedToWindow();
    void detachedFromWindow();
    void refreshSurface();
    void requestImmediateTick();
    void applyAppearance();
    void windowActivationChanged();
    void screenChanged();
    void positionReport(QPointF point, Qt::KeyboardModifiers modifiers);
    void buttonReport(int state, int button, Qt::KeyboardModifiers modifiers);
    TerminalKitSurface surfaceHandle() const;

    std::shared_ptr<TerminalSurfaceCoordinator> m_core;
    std::unique_ptr<TerminalKeyEventHandler> m_inputHandler;
    TerminalPointerSelection m_pointerSelection;
    QMetaObject::Connection m_screenConnection;
};

} // namespace kelvra
