// The rule-set download of KelvraRoutingStore: what the shared downloader's answer means for
// a rule set. An answer larger than any acceptable rule set is given up as it arrives.

#include "ApplicationLibrary/account/KelvraUrlError.h"
#include "ApplicationLibrary/catalog/KelvraRoutingError.h"
#include "ApplicationLibrary/catalog/KelvraRoutingStore.h"
#include "ApplicationLibrary/catalog/KelvraRuleSetFileCheck.h"
#include "Library/network/HttpDownload.h"

namespace kelvra {

QCoro::Task<QByteArray> KelvraRoutingStore::downloadRuleSet(QString address, CancellationToken cancel)
{
    HttpDownload::Answer answer = co_await HttpDownload::get(QUrl(address),
        { kRuleSetFileMaximumSize, std::chrono::milliseconds(kDownloadTimeoutMs) }, cancel);
    if (answer.ending == HttpDownload::Ending::tooLarge) {
        throw KelvraRoutingError(KelvraRoutingError::Case::invalidRuleSet);
    }
    if (answer.ending == HttpDownload::Ending::timedOut) {
        throw KelvraUrlError::timedOutError();
    }
    if (!answer.status) {
        throw KelvraUrlError::fromReplyError(answer.error, answer.errorString);
    }
    if (*answer.status != 200) {
        throw KelvraRoutingError(KelvraRoutingError::Case::invalidRuleSet);
    }
    // A 200 answer whose body broke off is a transport failure, not a bad rule set.
    if (answer.error != QNetworkReply::NoError) {
        throw KelvraUrlError::fromReplyError(answer.error, answer.errorString);
    }
    co_return std::move(answer.body);
}

} // namespace kelvra
