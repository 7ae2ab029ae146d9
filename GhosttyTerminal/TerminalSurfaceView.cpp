/*
 * Wraps the native terminal view in a plain widget and keeps it in step with a view state and an
 * optional focus binding. Changes of the state and new bindings go through updateView, which
 * copies what differs, renews the focus handler and queues a focus check. Focus runs both ways:
 * the handler writes the view's focus to the binding, and the queued check moves the focus to
 * match the binding.
 */
#include "GhosttyTerminal/TerminalSurfaceView.h"

#include "GhosttyTerminal/AppTerminalView.h"
#include "GhosttyTerminal/TerminalViewState.h"

#include <QEvent>
#include <QVBoxLayout>

namespace kelvra {

TerminalSurfaceView::TerminalSurfaceView(TerminalViewState* context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("kelvra.terminal.surface"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new AppTerminalView(this);
    layout->addWidget(m_view);
    // Focus given to this wrapper goes on to the native view, which takes the keys.
    setFocusProxy(m_view);
    applyToView(true);
    installFocusHandler();
    scheduleFocusSynchronization();
    if (context) {
        // A change of the state's published controller or options reaches the native view.
        connect(context, &TerminalViewState::controllerChanged, this, &TerminalSurfaceView::updateView);
        connect(context, &TerminalViewState::configurationChanged, this, &TerminalSurfaceView::updateView);
    }
}

TerminalSurfaceView::~TerminalSurfaceView()
{
    // The native view is a child and is destroyed only after this body, so a late focus change
    // could otherwise still write to the binding.
    m_view->onFocusChange = nullptr;
}

void TerminalSurfaceView::focused(TerminalFocusBinding binding)
{
    m_focusBinding = std::move(binding);
    m_focusOnAppear = false;
    updateView();
}

void TerminalSurfaceView::focusedOnAppear(TerminalFocusBinding binding)
{
    m_focusBinding = std::move(binding);
    m_focusOnAppear = true;
    // A widget already on screen gets no show event for this, so the wish is written now; a hidden
    // one gets it in showEvent.
    if (isVisible() && m_focusBinding->write) {
        m_focusBinding->write(true);
    }
    updateView();
}

void TerminalSurfaceView::applyToView(bool making)
{
    if (!m_context) {
        return;
    }
    if (making) {
        // Goes in before the controller and options, so reports caused by setting them already
        // have a receiver.
        m_view->setDelegate(TerminalDelegateReference(m_context.data()));
    }
    if (!m_view->controller() || m_view->controller() != m_context->controller()) {
        m_view->setController(m_context->controller());
    }
    // A NaN font size differs from itself, so with one the options are set again on each update.
    if (!(m_view->configuration() == m_context->configuration())) {
        m_view->setConfiguration(m_context->configuration());
    }
}

void TerminalSurfaceView::updateView()
{
    applyToView(false);
    installFocusHandler();
    scheduleFocusSynchronization();
}

void TerminalSurfaceView::installFocusHandler()
{
    // The handler holds its own copy, so a new binding takes effect only when this method runs
    // again.
    const std::optional<TerminalFocusBinding> binding = m_focusBinding;
    m_view->onFocusChange = [binding](bool focused) {
        if (!binding || !binding->read || !binding->write) {
            return;
        }
        // A screen that already agrees is not written again.
        if (binding->read() != focused) {
            binding->write(focused);
        }
    };
}

void TerminalSurfaceView::scheduleFocusSynchronization()
{
    if (!m_focusBinding || !m_focusBinding->read) {
        return;
    }
    // Posted, so the binding is read and the focus compared after the current event; the guarded
    // pointer covers a view deleted by then.
    QMetaObject::invokeMethod(
        this,
        [view = QPointer<AppTerminalView>(m_view), binding = *m_focusBinding] {
            if (!view || !view->isVisible()) {
                return;
            }
            const bool wanted = binding.read();
            // Asks the window, not the application, so this also works while another window is
            // active.
            QWidget* responder = view->window()->focusWidget();
            if (wanted && responder != view) {
                view->setFocus(Qt::OtherFocusReason);
            } else if (!wanted && responder == view) {
                view->clearFocus();
            }
        },
        Qt::QueuedConnection);
}

void TerminalSurfaceView::applyColorScheme()
{
    if (m_context) {
        // A window colour of lightness 40 gives dark, one of 128 or more light.
        const bool dark = palette().color(QPalette::Window).lightness() < 128;
        m_context->updateColorScheme(dark ? TerminalColorScheme::dark : TerminalColorScheme::light);
    }
}

void TerminalSurfaceView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    applyColorScheme();
    // The flag stays set, so the focus is asked for again each time the widget is shown.
    if (m_focusOnAppear && m_focusBinding && m_focusBinding->write) {
        m_focusBinding->write(true);
        scheduleFocusSynchronization();
    }
}

void TerminalSurfaceView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        applyColorScheme();
    }
}

} // namespace kelvra
