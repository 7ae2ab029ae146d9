/*
 * Puts a terminal surface inside a Qt widget: the coordinator in m_core creates and drives the
 * surface, and this view feeds it Qt's events and paints it. Show, resize, screen and palette
 * changes become metric, tick and color updates; keys and input methods go through m_inputHandler;
 * pointer and wheel events go straight to the kit. The coordinator reaches back through hooks
 * installed in setup(), which the destructor replaces or clears before the members go. The surface
 * can be missing at any time, so each use tests for it first. A right click on the selection opens
 * a copy menu instead of reaching the terminal.
 */
#include "GhosttyTerminal/AppTerminalView.h"

#include "GhosttyTerminal/TerminalController.h"
#include "GhosttyTerminal/TerminalDebugLog.h"
#include "GhosttyTerminal/TerminalDebugText.h"
#include "GhosttyTerminal/TerminalInputModifiers.h"
#include "GhosttyTerminal/TerminalKeyEventHandler.h"
#include "GhosttyTerminal/TerminalKit.h"
#include "GhosttyTerminal/TerminalMainThread.h"
#include "GhosttyTerminal/TerminalScrollModifiers.h"
#include "GhosttyTerminal/TerminalSurface.h"
#include "GhosttyTerminal/TerminalSurfaceCoordinator.h"
#include "GhosttyTerminal/TerminalTextInputHandler.h"
#include "GhosttyTerminal/TerminalViewState.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <cmath>

namespace kelvra {

namespace {

namespace Code = TerminalKitCode;

// One decimal is kept for the log: (12.34, 5) becomes "12.3x5.0".
QString pointText(QPointF point)
{
    return QString::number(point.x(), 'f', 1) + QLatin1Char('x') + QString::number(point.y(), 'f', 1);
}

} // namespace

AppTerminalView::AppTerminalView(QWidget* parent)
    : QWidget(parent)
    , m_core(TerminalSurfaceCoordinator::create())
{
    setup();
}

AppTerminalView::~AppTerminalView()
{
    QObject::disconnect(m_screenConnection);
    // The coordinator tears the surface down as it goes; its hooks must not reach this view.
    m_core->isAttached = [] { return false; };
    // The guarded pointers captured in setup() are no help at this point. QWidget clears them in
    // its own destructor, which runs after the members of this class are destroyed, so they would
    // still look valid while m_core goes.
    m_core->viewSize = [] { return QSizeF(0, 0); };
    m_core->platformSetup = nullptr;
    m_core->onMetricsUpdate = nullptr;
    m_core->onPostRender = nullptr;
}

void AppTerminalView::setup()
{
    setObjectName(QStringLiteral("kelvra.terminal.view"));
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt sends moves only while a button is held, and the terminal would not
    // learn of plain pointer motion.
    setMouseTracking(true);
    setAttribute(Qt::WA_InputMethodEnabled, true);
    // With compression on, Qt may merge quick key presses into one event; the terminal needs each
    // press by itself.
    setAttribute(Qt::WA_KeyCompression, false);
    // This policy makes Qt deliver right clicks as ordinary press and release events, which the
    // selection menu depends on, and keeps them from a parent's context menu.
    setContextMenuPolicy(Qt::PreventContextMenu);
    setCursor(Qt::IBeamCursor);
    m_inputHandler = std::make_unique<TerminalKeyEventHandler>(this);

    // The hooks belong to the coordinator, so they hold the view through a guarded pointer and
    // have an answer ready for when it is gone.
    const QPointer<AppTerminalView> view(this);
    m_core->isAttached = [view] { return view && view->isVisible(); };
    m_core->scaleFactor = [view] {
        if (view) {
            return view->devicePixelRatioF();
        }
        const QScreen* screen = QGuiApplication::primaryScreen();
        // The last resort, with neither view nor screen, is a scale of 2.0, so the hook does not
        // return zero.
        return screen ? screen->devicePixelRatio() : 2.0;
    };
    // The size is in Qt's logical units; the scale factor is reported separately by the hook
    // above.
    m_core->viewSize = [view] { return view ? QSizeF(view->size()) : QSizeF(0, 0); };
    m_core->platformSetup = [view](TerminalKitSurfaceConfig& config) {
        if (view) {
            config.platform_tag = Code::platformQtWidget;
            config.platform.view = view.data();
        }
    };
    // update() only asks for a repaint, so several metric changes in one turn of the event loop
    // end in one paint.
    m_core->onMetricsUpdate = [view] {
        if (view) {
            view->update();
        }
    };
}

// Null in two cases: there is no surface object, or it holds no handle. Callers that go on to the
// kit therefore test the handle as well as the surface.
TerminalKitSurface AppTerminalView::surfaceHandle() const
{
    return m_core->surface() ? m_core->surface()->surface() : nullptr;
}

TerminalDelegateReference AppTerminalView::delegate() const
{
    return m_core->delegate();
}

void AppTerminalView::setDelegate(const TerminalDelegateReference& delegate)
{
    m_core->setDelegate(delegate);
}

const std::shared_ptr<TerminalController>& AppTerminalView::controller() const
{
    return m_core->controller();
}

void AppTerminalView::setController(std::shared_ptr<TerminalController> controller)
{
    m_core->setController(std::move(controller));
}

const TerminalSurfaceOptions& AppTerminalView::configuration() const
{
    return m_core->configuration();
}

void AppTerminalView::setConfiguration(const TerminalSurfaceOptions& configuration)
{
    m_core->setConfiguration(configuration);
}

void AppTerminalView::setDisplayVisible(bool visible)
{
    m_core->setDisplayVisible(visible);
}

void AppTerminalView::sendText(const QString& text)
{
    // Text sent while there is no surface is dropped, not kept for later.
    if (m_core->surface()) {
        m_core->surface()->sendText(text);
    }
}

bool AppTerminalView::performBindingAction(const QString& action)
{
    return m_core->surface() && m_core->surface()->performBindingAction(action);
}

void AppTerminalView::terminalKitNeedsDisplay(const QRectF& logicalRect)
{
    // The rectangle is rounded outwards so that no partly covered pixel is left stale: 10 x 10 at
    // (0.4, 0.4) becomes 11 x 11 at (0, 0).
    update(logicalRect.toAlignedRect());
}

void AppTerminalView::terminalKitSetPointerShape(Qt::CursorShape shape)
{
    setCursor(shape);
}

// ---- window, screen, geometry and appearance ------------------------------------------------

void AppTerminalView::refreshSurface()
{
    // An existing surface only needs the new metrics, which keeps its contents; otherwise one is
    // built.
    if (m_core->surface()) {
        m_core->synchronizeMetrics();
    } else {
        m_core->rebuildSurface();
    }
    // Building can leave no surface, so this is asked again before a tick is requested.
    if (m_core->surface()) {
        requestImmediateTick();
    }
}

void AppTerminalView::requestImmediateTick()
{
    // The mark is set before the tick is scheduled, so that the tick already finds it.
    m_core->setPendingImmediateTick(true);
    m_core->scheduleTick();
}

void AppTerminalView::attachedToWindow()
{
    // This runs at every show. Dropping the old connection first keeps repeated shows from
    // stacking up handlers, and follows the view if it has moved to another window.
    QObject::disconnect(m_screenConnection);
    if (m_core->surface()) {
        m_core->synchronizeMetrics();
    } else {
        m_core->rebuildSurface();
    }
    // Comes after the surface has been synchronized or built, because a new surface has not yet
    // been told the color scheme.
    applyAppearance();
    m_core->scheduleTick();
    requestImmediateTick();
    // The native window handle may not exist; screen changes then go unnoticed until the next show
    // connects them.
    if (QWindow* handle = window()->windowHandle()) {
        m_screenConnection = connect(handle, &QWindow::screenChanged, this, &AppTerminalView::screenChanged);
    }
}

void AppTerminalView::detachedFromWindow()
{
    QObject::disconnect(m_screenConnection);
    // Only ticking and focus stop. The surface is not dropped here, so a later show can go on with
    // it.
    m_core->setTickScheduled(false);
    m_core->setFocused(false);
}

void AppTerminalView::screenChanged()
{
    // Handled on the next turn of the event loop, once the window's scale has settled.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The view is the context of the queued call, so the call is dropped if the view is
            // destroyed first.
            m_core->synchronizeMetrics();
            requestImmediateTick();
        },
        Qt::QueuedConnection);
}

bool AppTerminalView::isDarkAppearance() const
{
    // Lightness runs from 0 to 255. A window color of #1e1e1e gives 30 and counts as dark, white
    // gives 255 and counts as light, and exactly 128 is light.
    return palette().color(QPalette::Window).lightness() < 128;
}

// The scheme goes to two places: the live surface, if there is one, and the controller. The second
// step is needed even without a surface.
void AppTerminalView::applyAppearance()
{
    const bool dark = isDarkAppearance();
    if (const TerminalKitSurface handle = surfaceHandle()) {
        TerminalDebugLog::log(TerminalDebugCategory::lifecycle,
            [&] { return QStringLiteral("surface colorScheme=%1").arg(dark ? 1 : 0); });
        m_core->surface()->kit().surfaceSetColorScheme(handle, dark ? Code::colorSchemeDark : Code::colorSchemeLight);
    }
    const std::shared_ptr<TerminalController>& current = controller();
    if (!current) {
        return;
    }
    const TerminalColorScheme scheme = dark ? TerminalColorScheme::dark : TerminalColorScheme::light;
    // When the delegate is a view state for this same controller, the change goes through it;
    // otherwise the controller is told directly. A null delegate casts to null and takes the
    // second way.
    auto* state = dynamic_cast<TerminalViewState*>(delegate().get());
    if (state && state->controller() == current) {
        state->updateColorScheme(scheme);
    } else {
        current->updateColorScheme(scheme);
    }
}

void AppTerminalView::windowActivationChanged()
{
    // An inactive window counts as unfocused whatever the widget's own focus is. The focus events
    // report through the same callback, so onFocusChange can hear the same value twice in a row.
    if (!isActiveWindow()) {
        m_core->setFocused(false);
        if (onFocusChange) {
            onFocusChange(false);
        }
        return;
    }
    // Becoming active is not enough: another widget of the window may hold the focus, and then
    // false is reported.
    const bool focused = isVisible() && hasFocus();
    m_core->setFocused(focused);
    if (onFocusChange) {
        onFocusChange(focused);
    }
}

bool AppTerminalView::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // Ctrl and Alt combinations belong to the program in the terminal, not to shortcuts.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
            // Accepting the override makes Qt send the combination on as a normal key press.
            // Ctrl+C thus reaches keyPressEvent() even where the window has a shortcut for it,
            // while a key without Ctrl or Alt is left to Qt's usual handling.
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // QWidget::event() would first try Tab and Backtab as focus moves, so they are handed to
        // the key handler before it sees them.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::event(event);
}

bool AppTerminalView::focusNextPrevChild(bool)
{
    // Refusing the move keeps Qt's focus chain from taking the keyboard away from the terminal.
    return false;
}

void AppTerminalView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (const TerminalKitSurface handle = surfaceHandle()) {
        m_core->surface()->kit().surfacePaint(handle, painter, event->rect());
    } else {
        // Until a surface exists, the exposed area is filled with the palette's base color.
        painter.fillRect(event->rect(), palette().color(QPalette::Base));
    }
}

void AppTerminalView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    TerminalMainThread::check("showEvent");
    attachedToWindow();
}

void AppTerminalView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    detachedFromWindow();
}

void AppTerminalView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The widget already has its new size here, so the viewSize hook gives the coordinator the
    // right figures.
    refreshSurface();
    requestImmediateTick();
}

void AppTerminalView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    switch (event->type()) {
    case QEvent::PaletteChange:
        // A palette change is how a switch between light and dark reaches the view while it is
        // open.
        applyAppearance();
        break;
    case QEvent::ActivationChange:
        windowActivationChanged();
        break;
    default:
        break;
    }
}

void AppTerminalView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    m_core->setFocused(true);
    if (onFocusChange) {
        onFocusChange(true);
    }
}

void AppTerminalView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    m_core->setFocused(false);
    if (onFocusChange) {
        onFocusChange(false);
    }
}

// ---- keyboard and input method --------------------------------------------------------------

void AppTerminalView::keyPressEvent(QKeyEvent* event)
{
    if (!m_inputHandler) {
        return;
    }
    // A modifier pressed alone goes in as a change of modifier state, with true for down; the
    // release handler sends the matching false.
    if (TerminalKeyEventHandler::isModifierKey(event->key())) {
        m_inputHandler->flagsChanged(*event, true);
    } else {
        m_inputHandler->keyDown(*event);
    }
    event->accept();
}

void AppTerminalView::keyReleaseEvent(QKeyEvent* event)
{
    if (!m_inputHandler) {
        return;
    }
    if (TerminalKeyEventHandler::isModifierKey(event->key())) {
        m_inputHandler->flagsChanged(*event, false);
    } else if (!event->isAutoRepeat()) {
        // Qt can send a release for each repeat of a held key. Those are skipped, so a held key
        // gives many presses and one release, when it is really let go.
        m_inputHandler->keyUp(*event);
    }
    // Accepted even when a repeat was skipped, so the event does not travel on to the parent
    // widget.
    event->accept();
}

void AppTerminalView::inputMethodEvent(QInputMethodEvent* event)
{
    if (m_inputHandler) {
        m_inputHandler->inputMethodHandler()->handle(*event);
    }
    event->accept();
}

QVariant AppTerminalView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle: {
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
        // Without a surface or handle the rectangle stays at zero, which places the input method's
        // window at the view's top left corner.
        if (m_core->surface()) {
            if (const TerminalKitSurface handle = surfaceHandle()) {
                m_core->surface()->kit().surfaceImePoint(handle, &x, &y, &width, &height);
            }
            TerminalDebugLog::log(TerminalDebugCategory::ime, [&] {
                return QLatin1String("surface imePoint x=") + TerminalDebugText::fixed(x) + QLatin1String(" y=")
                    + TerminalDebugText::fixed(y) + QLatin1String(" width=") + TerminalDebugText::fixed(width)
                    + QLatin1String(" height=") + TerminalDebugText::fixed(height);
            });
        }
        return QRectF(x, y, width, height).toAlignedRect();
    }
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition:
        // The terminal offers no editable text around the cursor, so position and anchor are 0 and
        // the text queries below give an empty string.
        return 0;
    case Qt::ImSurroundingText:
    case Qt::ImCurrentSelection:
        return QString();
    case Qt::ImHints:
        // Prediction and automatic capitals would alter what is typed into a shell, so input
        // methods are asked to leave both off.
        return int(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    default:
        return QWidget::inputMethodQuery(query);
    }
}

// ---- pointer --------------------------------------------------------------------------------

void AppTerminalView::positionReport(QPointF point, Qt::KeyboardModifiers modifiers)
{
    if (!m_core->surface()) {
        return;
    }
    const quint32 mods = TerminalInputModifiers::fromQt(modifiers);
    const TerminalKitSurface handle = surfaceHandle();
    if (!handle) {
        TerminalDebugLog::input(QStringLiteral("surface mouse position ignored: missing surface"));
        return;
    }
    TerminalDebugLog::log(TerminalDebugCategory::input, [&] {
        return QLatin1String("surface mousePos x=") + TerminalDebugText::fixed(point.x()) + QLatin1String(" y=")
            + TerminalDebugText::fixed(point.y()) + QLatin1String(" mods=0x") + TerminalDebugText::hex(mods);
    });
    // The kit's button and scroll calls take no coordinates, so the handlers send the position
    // through here before they report either.
    m_core->surface()->kit().surfaceMousePos(handle, point.x(), point.y(), mods);
}

// The position is not part of this report; it has to have been sent beforehand.
void AppTerminalView::buttonReport(int state, int button, Qt::KeyboardModifiers modifiers)
{
    if (!m_core->surface()) {
        return;
    }
    const TerminalKitSurface handle = surfaceHandle();
    if (!handle) {
        TerminalDebugLog::input(QStringLiteral("surface mouse button ignored: missing surface"));
        return;
    }
    const quint32 mods = TerminalInputModifiers::fromQt(modifiers);
    const bool result = m_core->surface()->kit().surfaceMouseButton(handle, state, button, mods);
    TerminalDebugLog::log(TerminalDebugCategory::input, [&] {
        return QLatin1String("surface mouseButton state=") + TerminalDebugText::mouseStateName(state)
            + QStringLiteral(" button=%1 mods=0x").arg(button) + TerminalDebugText::hex(mods) + QLatin1String(" result=")
            + TerminalDebugText::boolText(result);
    });
}

void AppTerminalView::mousePressEvent(QMouseEvent* event)
{
    const QPointF point = event->position();
    // Focus is taken before the press is reported, so the terminal already has the keyboard when
    // it handles the click.
    setFocus(Qt::MouseFocusReason);
    switch (event->button()) {
    case Qt::LeftButton:
        // The left press also starts the view's own record of the drag, which selectionMenuPoint()
        // later uses to tell whether a right click lies inside the selection.
        m_pointerSelection.pressed(point);
        positionReport(point, event->modifiers());
        buttonReport(Code::mousePress, Code::mouseButtonLeft, event->modifiers());
        break;
    case Qt::RightButton:
        positionReport(point, event->modifiers());
        // On the selection, the right press is held back from the terminal and the menu waits for
        // the release. Anywhere else the press goes to the program as usual.
        if (const std::optional<QPointF> menuPoint = selectionMenuPoint(point)) {
            m_pointerSelection.holdMenu(*menuPoint);
        } else {
            buttonReport(Code::mousePress, Code::mouseButtonRight, event->modifiers());
        }
        break;
    default:
        positionReport(point, event->modifiers());
        // Every button but left and right is reported under one code, so the terminal cannot tell
        // a middle click from a side button.
        buttonReport(Code::mousePress, Code::mouseButtonOther, event->modifiers());
        break;
    }
    event->accept();
}

void AppTerminalView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt turns the second press of a double click into this event; the kit counts clicks.
    mousePressEvent(event);
}

void AppTerminalView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPointF point = event->position();
    positionReport(point, event->modifiers());
    switch (event->button()) {
    case Qt::LeftButton:
        buttonReport(Code::mouseRelease, Code::mouseButtonLeft, event->modifiers());
        m_pointerSelection.released(point);
        break;
    case Qt::RightButton:
        // Taking the held menu decides the whole click: if the press was kept back, the release is
        // too, so the program never sees half a click.
        if (m_pointerSelection.takeHeldMenu()) {
            QMenu* menu = makeSelectionMenu();
            m_pointerSelection.menuOpened(menu);
            menu->popup(event->globalPosition().toPoint());
        } else {
            buttonReport(Code::mouseRelease, Code::mouseButtonRight, event->modifiers());
        }
        break;
    default:
        buttonReport(Code::mouseRelease, Code::mouseButtonOther, event->modifiers());
        break;
    }
    event->accept();
}

void AppTerminalView::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF point = event->position();
    // buttons() is the set held down now; button() is no use here, since Qt sets it to no button
    // for moves.
    if (event->buttons() & Qt::LeftButton) {
        m_pointerSelection.moved(point);
    }
    positionReport(point, event->modifiers());
    event->accept();
}

// Gives the point where the menu may open, or nothing if the click belongs to the terminal. It
// needs a surface, a selection, and a point that hits that selection; each failure is logged with
// its reason.
std::optional<QPointF> AppTerminalView::selectionMenuPoint(QPointF point)
{
    const auto miss = [&](const QString& reason) -> std::optional<QPointF> {
        TerminalDebugLog::input(QLatin1String("selection menu miss point=") + pointText(point) + reason);
        return std::nullopt;
    };
    if (!m_core->surface()) {
        return miss({});
    }
    const TerminalKitSurface handle = surfaceHandle();
    if (!handle) {
        TerminalDebugLog::input(QStringLiteral("surface selection query ignored: missing surface"));
        return miss({});
    }
    const bool hasSelection = m_core->surface()->kit().surfaceHasSelection(handle);
    TerminalDebugLog::input(QLatin1String("surface hasSelection=") + TerminalDebugText::boolText(hasSelection));
    if (!hasSelection) {
        return miss({});
    }
    // The drag record answers first. Only when it knows of no drag does the surface's word test
    // decide; a point outside a known drag is a miss without asking the surface.
    switch (m_pointerSelection.hit(point)) {
    case TerminalPointerSelection::Hit::noDrag:
        if (m_core->surface()->selectionContainsQuicklookWord()) {
            TerminalDebugLog::input(QLatin1String("selection menu hit point=") + pointText(point));
            return point;
        }
        return miss(QStringLiteral(" outside quicklook word"));
    case TerminalPointerSelection::Hit::inside:
        TerminalDebugLog::input(QLatin1String("selection menu hit point=") + pointText(point) + QLatin1String(" inside pointer selection"));
        return point;
    case TerminalPointerSelection::Hit::outside:
        break;
    }
    return miss(QStringLiteral(" outside pointer selection"));
}

QMenu* AppTerminalView::makeSelectionMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("kelvra.terminal.selectionMenu"));
    // The release handler opens the menu with popup() and does not wait, so the menu frees itself
    // on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copyAction = menu->addAction(QStringLiteral("Copy"));
    copyAction->setObjectName(QStringLiteral("kelvra.terminal.selectionMenu.copy"));
    connect(copyAction, &QAction::triggered, this, &AppTerminalView::copy);
    return menu;
}

void AppTerminalView::wheelEvent(QWheelEvent* event)
{
    const bool precise = !event->pixelDelta().isNull();
    const TerminalScrollModifiers::Momentum momentum
        = event->phase() == Qt::ScrollMomentum ? TerminalScrollModifiers::Momentum::changed : TerminalScrollModifiers::Momentum::none;
    const TerminalScrollModifiers modifiers(precise, momentum);
    // Touchpads give pixels, which are used as they are. Wheels give angles in which one usual
    // notch is 120: 120 becomes 1.0, and a finer step of 30 becomes 0.25. The precise mark in the
    // modifiers tells the kit which unit it gets.
    const QPointF delta = precise ? QPointF(event->pixelDelta()) : QPointF(event->angleDelta()) / 120.0;
    // Accepted before the surface is looked for, so that a scroll with no surface does not move a
    // parent view instead.
    event->accept();
    if (!m_core->surface()) {
        return;
    }
    const TerminalKitSurface handle = surfaceHandle();
    if (!handle) {
        TerminalDebugLog::input(QStringLiteral("surface scroll ignored: missing surface"));
        return;
    }
    // The kit needs the keyboard modifiers too: Shift scrolls the history even while the
    // program wants mouse reports.
    positionReport(event->position(), event->modifiers());
    TerminalDebugLog::log(TerminalDebugCategory::input, [&] {
        return QLatin1String("surface scroll x=") + TerminalDebugText::fixed(delta.x()) + QLatin1String(" y=")
            + TerminalDebugText::fixed(delta.y()) + QLatin1String(" mods=0x") + TerminalDebugText::hex(modifiers.rawValue);
    });
    m_core->surface()->kit().surfaceMouseScroll(handle, delta.x(), delta.y(), modifiers.rawValue);
}

// ---- edit commands --------------------------------------------------------------------------

bool AppTerminalView::copySelectionToPasteboard()
{
    if (!m_core->surface()) {
        return false;
    }
    const std::optional<TerminalSurface::SelectionText> selection = m_core->surface()->readSelection();
    // An empty selection counts as nothing to copy, which leaves the clipboard's present content
    // alone.
    if (!selection || selection->text.isEmpty()) {
        return false;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear(QClipboard::Clipboard);
    clipboard->setText(selection->text, QClipboard::Clipboard);
    TerminalDebugLog::input(QLatin1String("selection copied ") + TerminalDebugText::countsText(selection->text));
    return true;
}

void AppTerminalView::copy()
{
    // The view reads the selection itself first; the terminal's own copy action runs only when
    // that gave nothing and a surface exists.
    if (!copySelectionToPasteboard() && m_core->surface()) {
        m_core->surface()->performBindingAction(QStringLiteral("copy_to_clipboard"));
    }
}

void AppTerminalView::paste()
{
    // The clipboard is read here just for the log. The text is not passed on: the binding action
    // below is what pastes, and it runs even if no text was found.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (data && data->hasText()) {
        TerminalDebugLog::input(QLatin1String("paste binding ") + TerminalDebugText::countsText(data->text()));
    }
    if (m_core->surface()) {
        m_core->surface()->performBindingAction(QStringLiteral("paste_from_clipboard"));
    }
}

void AppTerminalView::selectAll()
{
    if (m_core->surface()) {
        m_core->surface()->performBindingAction(QStringLiteral("select_all"));
    }
}

} // namespace kelvra
