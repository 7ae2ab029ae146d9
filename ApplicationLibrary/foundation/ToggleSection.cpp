#include "ApplicationLibrary/foundation/ToggleSection.h"

#include "ApplicationLibrary/foundation/FormRows.h"
#include "ApplicationLibrary/foundation/FormSwitch.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "Library/core/CancelledError.h"
#include "Library/core/SystemLog.h"

#include <QHBoxLayout>

namespace kelvra {

namespace {

const SystemLog& toggleSectionLog()
{
    static const SystemLog instance("ToggleSection");
    return instance;
}

// Parameters by value: the coroutine frame keeps the action (and what it captured) alive
// until its task ends.
QCoro::Task<void> runChange(SwitchChangeAction action, bool value)
{
    try {
        co_await action(value);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (!isCancellation(error)) {
            toggleSectionLog().warning(QStringLiteral("change task failed: %1").arg(describeError(error)));
        }
    }
}

} // namespace

void startChangeTask(bool value, SwitchChangeAction action)
{
    if (action) {
        // The task runs on by itself once this handle is dropped and frees itself at its end.
        [[maybe_unused]] auto task = runChange(std::move(action), value);
    }
}

ToggleSection::ToggleSection(const QString& title, const QString& description, bool isOn,
                             const std::optional<QString>& header, SwitchChangeAction onChange, QWidget* parent)
    : FormSection(header ? KelvraBundleWords::standard(*header) : QString(), parent)
    , m_onChange(std::move(onChange))
    , m_isOn(isOn)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(titleWithSubtitle(title, description), 1);
    m_switch = new FormSwitch;
    m_switch->setObjectName(QStringLiteral("kelvra.form.switch"));
    m_switch->setAccessibleName(KelvraBundleWords::standard(title));
    m_switch->setChecked(isOn);
    layout->addWidget(m_switch, 0, Qt::AlignVCenter);
    addRow(row);
    connect(m_switch, &QAbstractButton::toggled, this, &ToggleSection::switchFlipped);
}

void ToggleSection::setOn(bool on)
{
    m_switch->setChecked(on);
}

void ToggleSection::switchFlipped(bool on)
{
    if (on == m_isOn) {
        return;
    }
    m_isOn = on;
    Q_EMIT isOnChanged(on);
    if (m_shown) {
        startChangeTask(on, m_onChange);
    }
}

void ToggleSection::showEvent(QShowEvent* event)
{
    FormSection::showEvent(event);
    m_shown = true;
}

ToggleSection* toggleSection(const QString& title, const QString& description, bool isOn,
                             const std::optional<QString>& header, SwitchChangeAction onChange)
{
    return new ToggleSection(title, description, isOn, header, std::move(onChange));
}

} // namespace kelvra
