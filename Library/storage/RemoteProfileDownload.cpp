/*
 * Fetches a remote profile's bytes and turns the ways a download can fail into errors with a
 * readable description. fetch refuses a disallowed address before any request, waits for
 * HttpDownload, then tests the answer in an order that decides which message is shown.
 */
#include "Library/storage/RemoteProfileDownload.h"

#include "Library/core/DomainError.h"
#include "Library/network/HttpDownload.h"

#include <QHostAddress>

namespace kelvra::RemoteProfileDownload {
namespace {

DomainError failure(const QString& description) { return DomainError(QStringLiteral("KelvraProfiles"), 20, description); }

} // namespace

bool isAllowed(const QUrl& address)
{
    if (!address.isValid() || address.host().isEmpty()) {
        return false;
    }
    if (address.scheme() == QLatin1String("https")) {
        return true;
    }
    // Plain HTTP would let anyone on the way rewrite the profile; only this computer may.
    const QHostAddress host(address.host());
    return address.scheme() == QLatin1String("http") && !host.isNull() && host.isLoopback();
}

QCoro::Task<QByteArray> fetch(QUrl address)
{
    if (!isAllowed(address)) {
        throw failure(QStringLiteral("The profile's address must be an https address."));
    }
    HttpDownload::Answer answer = co_await HttpDownload::get(address,
        { maximumSize, std::chrono::duration_cast<std::chrono::milliseconds>(timeout) });
    if (answer.ending == HttpDownload::Ending::tooLarge) {
        throw failure(QStringLiteral("The profile is larger than 8 MiB."));
    }
    if (answer.ending == HttpDownload::Ending::timedOut) {
        throw failure(QStringLiteral("The profile's server did not answer in time."));
    }
    const int status = answer.status.value_or(0);
    // An error without a status means that no HTTP answer came, so the network's own text is the
    // useful one.
    if (answer.error != QNetworkReply::NoError && status == 0) {
        throw failure(answer.errorString);
    }
    if (status < 200 || status > 299) {
        throw failure(QStringLiteral("The profile's server answered %1.").arg(status));
    }
    // A 2xx status can still come with an error when the transfer broke off; a partial body must
    // not be returned as a profile.
    if (answer.error != QNetworkReply::NoError) {
        throw failure(answer.errorString);
    }
    co_return std::move(answer.body);
}

} // namespace kelvra::RemoteProfileDownload
