/*
 * Treats the switch as the one way in: a press and setOn() both change it, and its toggled signal
 * leads to switchFlipped(). There the new value is stored, then signalled, then handed to a change
 * task if the section has been shown.
 */
#include "ApplicationLibrary/foundation/ToggleSection.h"

#include "ApplicationLibrary/foundation/FormRows.h"
#include "ApplicationLibrary/foundation/FormSwitch.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"

#include <QHBoxLayout>

namespace kelvra {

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
    // Set before the connect below, so the starting value does not pass through switchFlipped().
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
    // Stored before the signal, so a handler that reads isOn() gets the new value.
    m_isOn = on;
    Q_EMIT isOnChanged(on);
    if (m_shown) {
        // The task gets its own copy of the action, and an empty action starts nothing.
        startChangeTask(on, m_onChange);
    }
}

void ToggleSection::showEvent(QShowEvent* event)
{
    FormSection::showEvent(event);
    // Stays true when the section is hidden again, so later changes still start tasks.
    m_shown = true;
}

ToggleSection* toggleSection(const QString& title, const QString& description, bool isOn,
                             const std::optional<QString>& header, SwitchChangeAction onChange)
{
    return new ToggleSection(title, description, isOn, header, std::move(onChange));
}

} // namespace kelvra
