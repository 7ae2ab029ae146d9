#pragma once
// The service calls about the user's account: ask for a sign-in code, exchange it for a
// session, read the account with its devices, remove a device, delete the account. They
// keep no state, write no journal line and leave the stored session alone; each goes out
// through the client it is given.

#include "ApplicationLibrary/account/AuthSession.h"
#include "ApplicationLibrary/account/KelvraAccountDetails.h"
#include "ApplicationLibrary/account/KelvraApiClient.h"
#include "Library/core/CancellationToken.h"

#include <QCoroTask>
#include <QString>

namespace kelvra::KelvraAuthService {

QCoro::Task<void> requestCode(KelvraApiClient& client, QString email, CancellationToken cancel = {});
// Fails with KelvraApiException(0, "Invalid session token") when the answer holds no usable
// session.
QCoro::Task<AuthSession> verifyCode(KelvraApiClient& client, QString email, QString code, CancellationToken cancel = {});
QCoro::Task<KelvraAccountDetails> fetchAccount(KelvraApiClient& client, QString bearerToken, CancellationToken cancel = {});
// The id becomes exactly one path segment of the request; ids that cannot be one (empty,
// "." or "..") are refused with KelvraApiException(0, "Invalid device id") before any
// request.
QCoro::Task<void> disconnectDevice(KelvraApiClient& client, QString bearerToken, QString installId, CancellationToken cancel = {});
// Gives the answer's status, 200 or 204.
QCoro::Task<qint64> deleteAccount(KelvraApiClient& client, QString bearerToken, CancellationToken cancel = {});

// The installation id as one percent-encoded path segment: letters, digits, "-._~",
// "!$&'()*+,;=", ":" and "@" stay; everything else, "/" included, becomes %XX per UTF-8
// byte. Absent for an id that cannot be a segment of its own.
std::optional<QByteArray> encodedDeviceSegment(const QString& installId);

} // namespace kelvra::KelvraAuthService
