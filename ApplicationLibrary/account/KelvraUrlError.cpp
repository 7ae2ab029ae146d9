/*
 * Turns a Qt network error into a code with an English description, and tells which codes are
 * transient. fromReplyError() takes both from mappingOf(), while isTransient() looks only at the
 * stored code, so the grouping in mappingOf() also decides which failures count as transient.
 */
#include "ApplicationLibrary/account/KelvraUrlError.h"

namespace kelvra {
namespace {

struct Mapping {
    KelvraUrlError::Code code;
    // Points to a string literal, which lives as long as the program, so a Mapping can be returned
    // by value without owning its text.
    const char* description;
};

Mapping mappingOf(QNetworkReply::NetworkError error)
{
    using E = QNetworkReply::NetworkError;
    using C = KelvraUrlError::Code;
    switch (error) {
    case E::ConnectionRefusedError:
    case E::ProxyConnectionRefusedError:
    // Qt folds the socket errors it has no name for into this one; among them are "Network
    // unreachable" (offline, no route) and "No route to host", which a network change causes.
    case E::UnknownNetworkError:
        return { C::cannotConnectToHost, "Could not connect to the server." };
    case E::RemoteHostClosedError:
    case E::ProxyConnectionClosedError:
        return { C::networkConnectionLost, "The network connection was lost." };
    case E::HostNotFoundError:
    case E::ProxyNotFoundError:
        return { C::cannotFindHost, "A server with the specified hostname could not be found." };
    case E::TimeoutError:
    case E::ProxyTimeoutError:
        return { C::timedOut, "The request timed out." };
    case E::TemporaryNetworkFailureError:
    case E::NetworkSessionFailedError:
        return { C::notConnectedToInternet, "The Internet connection appears to be offline." };
    case E::SslHandshakeFailedError:
        return { C::secureConnectionFailed, "A TLS error caused the secure connection to fail." };
    case E::TooManyRedirectsError:
    // A redirect refused as insecure shares the code of a redirect loop; isTransient() gives false
    // for both.
    case E::InsecureRedirectError:
        return { C::tooManyRedirects, "The service redirected the request somewhere it may not go." };
    case E::ProtocolUnknownError:
    case E::ProtocolInvalidOperationError:
        return { C::unsupportedURL, "The service address is not supported." };
    // Errors without a case above end here, HTTP-level ones such as ContentNotFoundError included,
    // and are not transient.
    default:
        return { C::unknown, "The service request failed." };
    }
}

} // namespace

KelvraUrlError KelvraUrlError::fromReplyError(QNetworkReply::NetworkError error, const QString& detail)
{
    const Mapping mapping = mappingOf(error);
    QString description = QString::fromUtf8(mapping.description);
    // With the detail "Connection refused" the text reads "Could not connect to the server.
    // (Connection refused)"; an empty detail adds no parentheses.
    if (!detail.isEmpty()) {
        description += QStringLiteral(" (") + detail + QLatin1Char(')');
    }
    return KelvraUrlError(mapping.code, description);
}

// Gives the same code and text as the TimeoutError case of mappingOf(), for a time-out noticed
// without a reply error; the two texts have to be changed together.
KelvraUrlError KelvraUrlError::timedOutError()
{
    return KelvraUrlError(Code::timedOut, QStringLiteral("The request timed out."));
}

bool KelvraUrlError::isTransient() const
{
    switch (m_code) {
    case Code::timedOut:
    case Code::cannotConnectToHost:
    case Code::networkConnectionLost:
    case Code::notConnectedToInternet:
    case Code::cannotFindHost:
    case Code::dnsLookupFailed:
    case Code::secureConnectionFailed:
    case Code::cannotLoadFromNetwork:
        return true;
    default:
        return false;
    }
}

} // namespace kelvra
