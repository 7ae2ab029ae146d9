/*
 * Builds and reads the link that carries a remote profile's URL and name. Both directions share
 * the scheme and action constants, and the builder's percent-encoding is what lets the parser cut
 * the raw text at "#", "?" and "&" first and decode the pieces afterwards. The host handed back is
 * derived from the checked URL, not read from the link's name.
 */
#include "Library/engine/ZovavuRemoteProfileImportLink.h"

#include "Library/engine/ZovavuError.h"

#include <QUrl>
#include <QUrlQuery>

namespace kelvra {
namespace {

const QString kScheme = QStringLiteral("kelvra");
const QString kAction = QStringLiteral("import-remote-profile");

ZovavuError linkError(const QString& reason)
{
    return ZovavuError(ZovavuError::invalidLink, QStringLiteral("The import link cannot be used: %1.").arg(reason));
}

} // namespace

QString ZovavuBuildRemoteProfileImportLink(const QString& name, const QString& url)
{
    // Every character outside the unreserved set is encoded, so "&", "#" and "=" in the URL
    // or the name never split the link.
    return kScheme + QStringLiteral("://") + kAction + QStringLiteral("?url=") + QString::fromLatin1(QUrl::toPercentEncoding(url))
        + QLatin1Char('#') + QString::fromLatin1(QUrl::toPercentEncoding(name));
}

std::optional<ZovavuRemoteProfileImportLink> ZovavuParseRemoteProfileImportLink(const QString& text)
{
    const QString trimmed = text.trimmed();
    const QString prefix = kScheme + QStringLiteral("://") + kAction;
    if (!trimmed.startsWith(prefix, Qt::CaseInsensitive)) {
        return std::nullopt;
    }
    const QString rest = trimmed.mid(prefix.size());
    // A slash is let through as well, so "import-remote-profile/?url=..." is read like the form
    // without it.
    if (!rest.isEmpty() && rest[0] != QLatin1Char('?') && rest[0] != QLatin1Char('#') && rest[0] != QLatin1Char('/')) {
        return std::nullopt; // "import-remote-profile-x" is another action
    }
    // The name is cut off before the query is searched, so a "?" inside the name is not taken for
    // the start of the query.
    const qsizetype hash = rest.indexOf(QLatin1Char('#'));
    const QString beforeName = hash < 0 ? rest : rest.left(hash);
    const QString encodedName = hash < 0 ? QString() : rest.mid(hash + 1);
    const qsizetype question = beforeName.indexOf(QLatin1Char('?'));
    if (question < 0) {
        throw linkError(QStringLiteral("it names no URL"));
    }
    QString encodedURL;
    // If "url=" occurs more than once, the last one wins; if it is missing, the URL stays empty
    // and is refused below.
    for (const QString& pair : beforeName.mid(question + 1).split(QLatin1Char('&'))) {
        if (pair.startsWith(QLatin1String("url="))) {
            encodedURL = pair.mid(4);
        }
    }
    ZovavuRemoteProfileImportLink link;
    link.url = QUrl::fromPercentEncoding(encodedURL.toUtf8());
    link.name = QUrl::fromPercentEncoding(encodedName.toUtf8());
    const QUrl url(link.url, QUrl::StrictMode);
    if (link.url.isEmpty() || !url.isValid()) {
        throw linkError(QStringLiteral("it names no valid URL"));
    }
    // QUrl lowercases the scheme while parsing, so "HTTPS" passes this comparison too.
    if ((url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")) || url.host().isEmpty()) {
        throw linkError(QStringLiteral("the profile must come from an http or https address"));
    }
    link.host = url.host();
    return link;
}

} // namespace kelvra
