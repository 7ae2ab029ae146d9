#pragma once
// A form section with one switch row: the two-line title of titleWithSubtitle and a switch.
// The section owns the switch's value; its owner reads it, sets it, and hears every change.
// Each change of the value after the section was first shown, by the user or by the owner,
// starts one change task with the new value; the value it was shown with starts none.

#include "ApplicationLibrary/foundation/FormSection.h"
#include "ApplicationLibrary/foundation/SwitchChangeTask.h"

#include <optional>

namespace kelvra {

class FormSwitch;

class ToggleSection : public FormSection {
    Q_OBJECT
    Q_PROPERTY(bool isOn READ isOn WRITE setOn NOTIFY isOnChanged)

public:
    // `title` and `description` are localized; `header`, when given, too.
    ToggleSection(const QString& title, const QString& description, bool isOn, const std::optional<QString>& header,
                  SwitchChangeAction onChange, QWidget* parent = nullptr);

    bool isOn() const { return m_isOn; }
    void setOn(bool on);
    FormSwitch* toggle() const { return m_switch; }

Q_SIGNALS:
    void isOnChanged(bool isOn);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void switchFlipped(bool on);

    FormSwitch* m_switch = nullptr;
    SwitchChangeAction m_onChange;
    bool m_isOn = false;
    bool m_shown = false;
};

ToggleSection* toggleSection(const QString& title, const QString& description, bool isOn,
                             const std::optional<QString>& header, SwitchChangeAction onChange);

} // namespace kelvra
