#pragma once
// A transport failure of a service request: no HTTP answer arrived. The codes are the
// familiar URL-loading error codes, so the kinds that a changed network can cause
// (time-out, refused connection, lost connection, no network, unknown host, TLS failure)
// can be told apart from the rest.

#include "Library/core/Error.h"

#include <QNetworkReply>

namespace kelvra {

class KelvraUrlError : public Error {
public:
    enum class Code : int {
        unknown = -1,
        timedOut = -1001,
        unsupportedURL = -1002,
        cannotFindHost = -1003,
        cannotConnectToHost = -1004,
        networkConnectionLost = -1005,
        dnsLookupFailed = -1006,
        tooManyRedirects = -1007,
        notConnectedToInternet = -1009,
        secureConnectionFailed = -1200,
        cannotLoadFromNetwork = -2000,
    };

    KelvraUrlError(Code code, QString description) : Error(std::move(description)), m_code(code) {}

    // The failure of a reply that carries no HTTP status; `detail` is Qt's own text.
    static KelvraUrlError fromReplyError(QNetworkReply::NetworkError error, const QString& detail);
    static KelvraUrlError timedOutError();

    Code code() const { return m_code; }
    // The eight kinds a network change can cause.
    bool isTransient() const;

private:
    Code m_code;
};

} // namespace kelvra
