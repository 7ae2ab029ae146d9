/*
 * Runs a start and turns its outcome into an optional alert, so that callers need no exception
 * handling. Errors are sorted by startFailureAlert(), which singles out one error domain by
 * rethrowing the stored exception. The button of that special alert calls
 * openFullDiskAccessSettings(), which tries a table of programs and falls back to a message box.
 */
#include "ApplicationLibrary/dashboard/StartServiceReportingFailure.h"

#include "ApplicationLibrary/dashboard/DashboardWords.h"
#include "Library/core/CancelledError.h"
#include "Library/core/DomainError.h"
#include "Library/tunnel/ExtensionProfile.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>

namespace kelvra {

namespace {

// The privacy pages of the desktops that have one, tried in order.
struct SettingsCommand {
    const char* program;
    const char* argument;
};
constexpr SettingsCommand kPrivacySettings[] = {
    { "gnome-control-center", "privacy" },
};

AlertState fullDiskAccessAlert()
{
    // The message marks the program's name as bold; an alert shows plain text.
    QString message = DashboardWords::standard(DashboardWords::fullDiskAccessMessage);
    // Removes both the opening and the closing marks: "**Name**" becomes "Name".
    message.remove(QStringLiteral("**"));
    return AlertState(DashboardWords::fullDiskAccessTitle, message,
        AlertState::ButtonState { DashboardWords::authorize, AlertState::ButtonState::Role::none, [] { openFullDiskAccessSettings(); } },
        AlertState::ButtonState { DashboardWords::cancel, AlertState::ButtonState::Role::cancel, {} });
}

} // namespace

AlertState startFailureAlert(std::exception_ptr error)
{
    // An exception_ptr can be inspected only by rethrowing it, so error must not be null. A
    // DomainError of another domain leaves its handler without returning, and any other exception
    // is swallowed; both reach the general alert below.
    try {
        std::rethrow_exception(error);
    } catch (const DomainError& domainError) {
        if (domainError.domain() == fullDiskAccessErrorDomain) {
            return fullDiskAccessAlert();
        }
    } catch (...) {
    }
    return AlertState(DashboardWords::startService, error);
}

QCoro::Task<std::optional<AlertState>> startServiceReportingFailure(ExtensionProfile* profile)
{
    // With no profile there is nothing to start, which counts as no failure.
    if (!profile) {
        co_return std::nullopt;
    }
    try {
        co_await profile->startService();
    } catch (const CancelledError&) {
        // A cancelled start is no failure to tell the user about, so it gives no alert.
        co_return std::nullopt;
    } catch (...) {
        co_return startFailureAlert(std::current_exception());
    }
    co_return std::nullopt;
}

bool openFullDiskAccessSettings()
{
    for (const SettingsCommand& command : kPrivacySettings) {
        // A program that is not installed, or that does not launch, passes the turn to the next
        // entry.
        const QString program = QStandardPaths::findExecutable(QLatin1String(command.program));
        if (!program.isEmpty() && QProcess::startDetached(program, { QLatin1String(command.argument) })) {
            return true;
        }
    }
    auto* box = new QMessageBox(QMessageBox::Information, DashboardWords::standard(DashboardWords::fullDiskAccessTitle),
        DashboardWords::standard(DashboardWords::noPrivacySettings), QMessageBox::Ok, QApplication::activeWindow());
    box->setObjectName(QStringLiteral("dashboard.noPrivacySettings"));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // open() does not wait, so false is returned while the box is still on screen. The box
    // therefore lives on the heap and deletes itself when closed.
    box->open();
    return false;
}

} // namespace kelvra
