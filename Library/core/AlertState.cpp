/*
 * Fills in an alert's title, message, buttons and dismiss action from a caught error, a ready text
 * or explicit parts. Both error constructors put the action after "Failed to", so "save file"
 * gives "Failed to save file".
 */
#include "Library/core/AlertState.h"

#include "Library/core/Error.h"

namespace kelvra {

AlertState::AlertState(const QString& action, std::exception_ptr error, std::function<void()> dismissAction)
    : title(QStringLiteral("Failed to %1").arg(action))
    , message(describeError(error))
    , dismiss(std::move(dismissAction))
{
}

AlertState::AlertState(const QString& action, const std::exception& error, std::function<void()> dismissAction)
    : title(QStringLiteral("Failed to %1").arg(action))
    , message(describeError(error))
    , dismiss(std::move(dismissAction))
{
}

AlertState AlertState::fromErrorMessage(const QString& text, std::function<void()> dismissAction)
{
    // Uses the private default constructor, so neither the "Failed to" prefix nor buttons come in.
    AlertState alert;
    alert.title = QStringLiteral("Error");
    alert.message = text;
    alert.dismiss = std::move(dismissAction);
    return alert;
}

// Leaves dismiss empty; a caller that needs one sets it afterwards.
AlertState::AlertState(QString titleText, QString messageText, std::optional<ButtonState> primary, std::optional<ButtonState> secondary)
    : title(std::move(titleText))
    , message(std::move(messageText))
    , primaryButton(std::move(primary))
    , secondaryButton(std::move(secondary))
{
}

} // namespace kelvra
