#pragma once
// The selector field of the profile card: the selected profile's name as stored (or
// "Select Profile" when the card found none) on the selector surface. A press only asks
// for the profile picker; the card presents it.

#include "ApplicationLibrary/dashboard/SelectorSurface.h"

#include <QString>

#include <optional>

namespace kelvra {

class SelectorField;

class ProfileSelectorButton : public SelectorSurface {
    Q_OBJECT

public:
    explicit ProfileSelectorButton(std::optional<QString> selectedName, QWidget* parent = nullptr);

    void setSelectedName(std::optional<QString> name);
    SelectorField* field() const { return m_field; }

Q_SIGNALS:
    void pickerRequested();

private:
    SelectorField* m_field;
};

} // namespace kelvra
