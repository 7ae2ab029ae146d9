#include "ApplicationLibrary/settings/OnDemandInputChecks.h"

#include <QUrl>

#include <arpa/inet.h>

namespace kelvra::OnDemandInputChecks {

bool isProbeURLValid(const QString& text)
{
    if (text.isEmpty()) {
        return true;
    }
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool isValidIPAddress(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // A NUL inside the text would end the C string early and let a prefix pass.
    if (bytes.contains('\0')) {
        return false;
    }
    unsigned char address[16];
    return ::inet_pton(AF_INET, bytes.constData(), address) == 1 || ::inet_pton(AF_INET6, bytes.constData(), address) == 1;
}

} // namespace kelvra::OnDemandInputChecks
