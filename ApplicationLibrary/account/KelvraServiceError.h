/*
 * Gives each failure found while preparing a request a fixed code and a readable message. The
 * constructor is private, so the named factories are the only way to make one, and code and text
 * stay paired.
 */
#pragma once
// Failures of the service's address and of the requests built for it, before anything is
// sent (domain "KelvraService").

#include "Library/core/DomainError.h"

#include <QUrl>

namespace kelvra {

class KelvraServiceError : public DomainError {
public:
    static KelvraServiceError noAddress()
    {
        return { 1, QStringLiteral("No service address is configured. Set KELVRA_API_BASE to the service's HTTPS address.") };
    }
    static KelvraServiceError invalidAddress(const QUrl& url)
    {
        return { 2, QStringLiteral("The service address is not a valid URL: %1").arg(url.toString()) };
    }
    static KelvraServiceError insecureAddress(const QUrl& url)
    {
        // A user name or password written into the address is left out of the message.
        return { 3,
            QStringLiteral("The service address must use HTTPS (plain HTTP is allowed only to this computer): %1")
                .arg(url.toString(QUrl::RemoveUserInfo)) };
    }
    static KelvraServiceError lineBreakInHeader(const QString& headerName)
    {
        // Names the header but not its value, which could be a credential.
        return { 4, QStringLiteral("The value of the header %1 contains a line break.").arg(headerName) };
    }

private:
    KelvraServiceError(int code, QString description) : DomainError(QStringLiteral("KelvraService"), code, std::move(description)) {}
};

} // namespace kelvra
