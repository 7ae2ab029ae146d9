/*
 * Puts a SelectorField on the selector surface, fills in its text and passes its click on as a
 * request.
 */
#include "ApplicationLibrary/dashboard/ProfileSelectorButton.h"

#include "ApplicationLibrary/dashboard/SelectorField.h"

namespace kelvra {

// The cast relies on the base being built first with this very field as its content; another
// content widget there would break it.
ProfileSelectorButton::ProfileSelectorButton(std::optional<QString> selectedName, QWidget* parent)
    : SelectorSurface(new SelectorField, parent), m_field(static_cast<SelectorField*>(content()))
{
    setObjectName(QStringLiteral("dashboard.profileSelector"));
    m_field->setObjectName(QStringLiteral("dashboard.profileSelector.field"));
    setSelectedName(std::move(selectedName));
    connect(m_field, &QAbstractButton::clicked, this, &ProfileSelectorButton::pickerRequested);
}

void ProfileSelectorButton::setSelectedName(std::optional<QString> name)
{
    // The fallback is shown as it is, like a profile name.
    m_field->setText(name.value_or(QStringLiteral("Select Profile")));
    m_field->updateGeometry();
    m_field->update();
}

} // namespace kelvra
