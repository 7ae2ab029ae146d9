#pragma once
// The alert value of a failed or confirmable action; the owning view shows it and clears it
// when dismissed.

#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace kelvra {

struct AlertState {
    struct ButtonState {
        enum class Role { none, cancel, destructive };
        QString label;
        Role role = Role::none;
        std::function<void()> action;
    };

    QString title;
    QString message;
    std::optional<ButtonState> primaryButton;
    std::optional<ButtonState> secondaryButton;
    std::function<void()> dismiss;

    // A failed action: title "Failed to <action>", the error's description as message.
    AlertState(const QString& action, std::exception_ptr error, std::function<void()> dismiss = {});
    AlertState(const QString& action, const std::exception& error, std::function<void()> dismiss = {});
    // A ready message under the title "Error".
    static AlertState fromErrorMessage(const QString& message, std::function<void()> dismiss = {});
    AlertState(QString title, QString message, std::optional<ButtonState> primary, std::optional<ButtonState> secondary);

    bool sameText(const AlertState& other) const { return title == other.title && message == other.message; }

private:
    AlertState() = default;
};

} // namespace kelvra
