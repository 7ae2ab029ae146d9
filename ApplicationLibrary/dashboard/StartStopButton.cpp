/*
 * Lays a runtime label beside an icon button and mirrors the view model into both. A click only
 * calls press(); the visible state changes when the model emits changed() and refresh() reads
 * everything again. Failures take another way: the presenter attached to this widget shows the
 * alerts the model holds.
 */
#include "ApplicationLibrary/dashboard/StartStopButton.h"

#include "ApplicationLibrary/dashboard/DashboardWords.h"
#include "ApplicationLibrary/dashboard/StartStopViewModel.h"
#include "ApplicationLibrary/foundation/AlertPresenter.h"
#include "ApplicationLibrary/foundation/FormTextStyle.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace kelvra {

StartStopButton::StartStopButton(ExtensionEnvironments& environments, bool showsRuntimeDuration, QWidget* parent)
    : QWidget(parent)
    , m_model(new StartStopViewModel(environments, this))
    , m_showsRuntimeDuration(showsRuntimeDuration)
    , m_button(new QToolButton)
    , m_runtime(new QLabel)
{
    setObjectName(QStringLiteral("dashboard.startStop"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_runtime->setObjectName(QStringLiteral("dashboard.startStop.runtime"));
    m_runtime->setTextFormat(Qt::PlainText);
    m_runtime->setFont(FormTextStyle::monospacedCaption());
    FormTextStyle::makeSecondary(m_runtime);
    m_button->setObjectName(QStringLiteral("dashboard.startStop.button"));
    m_button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_button->setAutoRaise(true);
    row->addWidget(m_runtime);
    row->addWidget(m_button);
    AlertPresenter::attach(this, m_model);
    // press() returns a coroutine task that is dropped here; the coroutine runs on without it. The
    // model is the context object, so the connection ends with the model.
    connect(m_button, &QToolButton::clicked, m_model, [model = m_model] { model->press(); });
    connect(m_model, &StartStopViewModel::changed, this, &StartStopButton::refresh);
    refresh();
}

BaseViewModel* StartStopButton::alerts() const { return m_model; }

void StartStopButton::refresh()
{
    // Icon and title name what the next press does, not the present state.
    const bool on = m_model->stops();
    const QString title = DashboardWords::standard(on ? DashboardWords::stop : DashboardWords::start);
    m_button->setIcon(KelvraIcons::icon(on ? QStringLiteral("stop.fill") : QStringLiteral("play.fill")));
    m_button->setToolTip(title);
    // The style shows only the icon, so assistive tools need the title as a name.
    m_button->setAccessibleName(title);
    m_button->setText(title);
    // Two switches work together. This one disables just the button, for statuses in which a press
    // is not accepted; the next disables the whole widget, label included, when there is no
    // profile. The button can be clicked only while both are true.
    m_button->setEnabled(m_model->isUsable());
    setEnabled(m_model->isAvailable());
    const std::optional<QString> runtime = m_model->runtime();
    // Without a runtime the label is hidden, and the layout gives its space back.
    m_runtime->setVisible(runtime.has_value());
    m_runtime->setText(runtime.value_or(QString()));
}

} // namespace kelvra
