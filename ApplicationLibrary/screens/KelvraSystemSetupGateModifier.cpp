/*
 * Stacks a screen's content and the set-up gate in the same rectangle and switches between them. A
 * monitor change leads to applyState(), which compares the wanted visibility with the present one
 * and acts only on a difference. Activation of the application only asks the monitor to refresh; a
 * resulting change comes back by the same signal.
 */
#include "ApplicationLibrary/screens/KelvraSystemSetupGateModifier.h"

#include "ApplicationLibrary/screens/KelvraSystemSetupGate.h"
#include "ApplicationLibrary/screens/KelvraSystemSetupMonitor.h"
#include "Library/core/Variant.h"

#include <QGuiApplication>

namespace kelvra {

KelvraSystemSetupGateModifier::KelvraSystemSetupGateModifier(QWidget* content, KelvraLanguage language,
                                                             KelvraSystemSetupMonitor& monitor, QWidget* parent)
    : QWidget(parent)
    , m_monitor(&monitor)
    , m_content(content)
    , m_gate(new KelvraSystemSetupGate(monitor, KelvraSystemSetupStrings::forLanguage(language), this))
    , m_language(language)
{
    m_content->setParent(this);
    // setParent() hides a widget, so the content has to be shown again.
    m_content->show();
    // Without an explicit hide the gate would appear together with its parent.
    m_gate->hide();
    connect(&monitor, &KelvraSystemSetupMonitor::stateChanged, this, &KelvraSystemSetupGateModifier::applyState);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && m_monitor) {
            m_monitor->refresh();
        }
    });
    // The monitor may already need the gate before its next signal.
    applyState();
}

void KelvraSystemSetupGateModifier::setLanguage(KelvraLanguage language)
{
    m_language = language;
    m_gate->setStrings(KelvraSystemSetupStrings::forLanguage(language));
}

bool KelvraSystemSetupGateModifier::isGateShown() const
{
    // isVisible() would be false while the window itself is not shown, and applyState() would
    // misjudge the gate; isHidden() tells only what was asked of it.
    return !m_gate->isHidden();
}

QSize KelvraSystemSetupGateModifier::sizeHint() const
{
    return m_content->sizeHint();
}

QSize KelvraSystemSetupGateModifier::minimumSizeHint() const
{
    return m_content->minimumSizeHint();
}

void KelvraSystemSetupGateModifier::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // No layout is used because both widgets must cover the same area; the gate is sized even
    // while hidden.
    m_content->setGeometry(rect());
    m_gate->setGeometry(rect());
}

void KelvraSystemSetupGateModifier::applyState()
{
    const bool show = Variant::useSystemExtension && m_monitor && m_monitor->state().gateVisible();
    // Without this return, a state change under an open gate would take the focus from its buttons
    // again.
    if (show == isGateShown()) {
        return;
    }
    m_content->setEnabled(!show);
    m_gate->setVisible(show);
    if (show) {
        // The content was reparented after the gate was created, so it lies above the gate until
        // the gate is raised.
        m_gate->raise();
        m_gate->setFocus(Qt::OtherFocusReason);
    }
}

KelvraSystemSetupGateModifier* kelvraSystemSetupGate(QWidget* content, KelvraLanguage language)
{
    return new KelvraSystemSetupGateModifier(content, language, KelvraSystemSetupMonitor::shared());
}

} // namespace kelvra
