#pragma once
// One GET through Qt's network access, read as it arrives: an answer larger than the limit is
// given up at once (also when its declared length says so), one that takes longer than the
// time-out is aborted, and a cancelled token aborts it from any thread. A redirect never
// leads to a less safe scheme. What an answer means is the caller's to say: each caller turns
// the answer into its own errors. Main thread only; never blocks it.

#include "Library/core/CancellationToken.h"

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkReply>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace kelvra::HttpDownload {

struct Limits {
    qint64 maximumSize = 0;
    std::chrono::milliseconds timeout { 0 };
};

enum class Ending { finished, tooLarge, timedOut };

struct Answer {
    Ending ending = Ending::finished;
    // The HTTP status; none when no answer came.
    std::optional<int> status;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
    // The whole body when the answer finished without an error; empty otherwise.
    QByteArray body;
};

// Throws CancelledError when `cancel` is cancelled before the answer has ended.
QCoro::Task<Answer> get(QUrl address, Limits limits, CancellationToken cancel = {});

} // namespace kelvra::HttpDownload
