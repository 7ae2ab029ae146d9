#pragma once
// Failures of the remote servers (domain "KelvraRemoteServer"): a URL the form refuses
// (codes 1–9), the stored list (11–13) and the keyring that keeps the secrets (20 + its
// status). The codes are part of what the remote-control screens and their tests check.

#include "Library/core/DomainError.h"
#include "Library/storage/SecretStore.h"

namespace kelvra {

class RemoteServerError : public DomainError {
public:
    static RemoteServerError urlEmpty() { return { 1, QStringLiteral("Enter the server's URL, as in https://host:8443.") }; }
    static RemoteServerError notHttps() { return { 2, QStringLiteral("Only https URLs are accepted: remote control always runs over TLS.") }; }
    // An IPv6 address written without its brackets or with broken ones.
    static RemoteServerError bracketsMalformed(QString description) { return { 3, std::move(description) }; }
    static RemoteServerError noServer() { return { 4, QStringLiteral("The URL names no server.") }; }
    static RemoteServerError portInvalid() { return { 5, QStringLiteral("The port must be a number from 1 to 65535.") }; }
    // The host part is no address or host name a server can have.
    static RemoteServerError hostInvalid(QString description) { return { 6, std::move(description) }; }
    static RemoteServerError hasCredentials()
    {
        return { 7, QStringLiteral("The URL must not contain a user name or password; put the secret in its own field.") };
    }
    static RemoteServerError hasQueryOrFragment() { return { 8, QStringLiteral("The URL must not have a query or a fragment.") }; }
    static RemoteServerError hasPath() { return { 9, QStringLiteral("The URL must not have a path.") }; }

    static RemoteServerError storedAlready() { return { 11, QStringLiteral("The server is stored already.") }; }
    static RemoteServerError notStoredYet() { return { 12, QStringLiteral("The server has not been stored yet.") }; }
    static RemoteServerError gone() { return { 13, QStringLiteral("The server no longer exists.") }; }
    static RemoteServerError keyringFailed(SecretStore::Status status)
    {
        return { 20 + int(status),
            status == SecretStore::Status::unavailable
                ? QStringLiteral("The keyring (Secret Service) is not available or locked; the server's secret could not be kept.")
                : QStringLiteral("The keyring (Secret Service) refused the server's secret.") };
    }

private:
    RemoteServerError(int code, QString description) : DomainError(QStringLiteral("KelvraRemoteServer"), code, std::move(description)) {}
};

} // namespace kelvra
