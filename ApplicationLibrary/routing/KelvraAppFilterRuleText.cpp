/*
 * Turns a rule into the texts its row shows, taking the words from KelvraAppFilterWords at each
 * call. detailLine() puts the kind before detail(), which gives an application's identifier or a
 * program's path, followed by the signature text. notes() collects the missing-file, action and
 * Safari notes in that order. Nothing is stored between calls, and notes() asks the file system
 * each time, so its result can change while the rule does not.
 */
#include "ApplicationLibrary/routing/KelvraAppFilterRuleText.h"

#include "ApplicationLibrary/routing/KelvraAppFilterWords.h"

#include <QFileInfo>

#include <algorithm>
#include <optional>

namespace kelvra::KelvraAppFilterRuleText {

namespace {

using Words = KelvraAppFilterWords;
using Kind = KelvraAppFilterRule::Kind;

bool exists(const QString& path) { return QFileInfo::exists(path); }

// An application is judged by its bundle path alone, and having no path counts as missing. A
// program is judged by its executable path if it has one. Otherwise it is missing when none of the
// resolved paths exists, which includes an empty list, as none_of() is true for it.
bool fileMissing(const KelvraAppFilterRule& rule)
{
    if (rule.kind == Kind::application) {
        return !rule.bundlePath || !exists(*rule.bundlePath);
    }
    if (rule.executablePath) {
        return !exists(*rule.executablePath);
    }
    return std::none_of(rule.resolvedExecutablePaths.begin(), rule.resolvedExecutablePaths.end(), exists);
}

std::optional<QString> actionNote(KelvraAppFilterAction action, KelvraRoutingMode routingMode)
{
    switch (action) {
    case KelvraAppFilterAction::followRoutingMode:
        return Words::localized(Words::followNote);
    case KelvraAppFilterAction::block:
        return Words::localized(Words::blockNote);
    case KelvraAppFilterAction::direct:
        // Direct gets a note in full VPN mode only; elsewhere it adds none, like the VPN action.
        if (routingMode == KelvraRoutingMode::fullVPN) {
            return Words::localized(Words::directNote);
        }
        return std::nullopt;
    case KelvraAppFilterAction::vpn:
        return std::nullopt;
    }
    // Reached by a value that no case names. Without a default label the compiler can warn when an
    // enumerator has no case.
    return std::nullopt;
}

} // namespace

QString separator() { return QStringLiteral(" \u00B7 "); }

QString isolated(const QString& text)
{
    // U+2066 opens a left-to-right isolate and U+2069 closes it. A path or identifier then keeps
    // its own order inside a right-to-left sentence and does not disturb the words around it.
    return QChar(0x2066) + text + QChar(0x2069);
}

QString actionTitle(KelvraAppFilterAction action)
{
    switch (action) {
    case KelvraAppFilterAction::followRoutingMode:
        return Words::localized(Words::followRoutingMode);
    case KelvraAppFilterAction::vpn:
        return Words::localized(Words::throughVPN);
    case KelvraAppFilterAction::direct:
        return Words::localized(Words::direct);
    case KelvraAppFilterAction::block:
        return Words::localized(Words::block);
    }
    return {};
}

QString kindTitle(KelvraAppFilterRule::Kind kind)
{
    return Words::localized(kind == Kind::application ? Words::kindApp : Words::kindProgram);
}

QString signatureText(const KelvraAppFilterRule& rule)
{
    // The order of the tests decides: a rule without signatureTrusted reads as unsigned whatever
    // its other fields hold, and appleSigned comes before the team. A missing team identifier is
    // formatted as an empty string.
    if (!rule.signatureTrusted) {
        return Words::localized(Words::unsignedFile);
    }
    if (rule.appleSigned) {
        return Words::localized(Words::systemSigned);
    }
    return Words::format(Words::teamSigned, { rule.teamIdentifier.value_or(QString()) });
}

QString detail(const KelvraAppFilterRule& rule)
{
    if (rule.kind == Kind::application) {
        return isolated(rule.bundleIdentifier.value_or(QString())) + separator() + signatureText(rule);
    }
    // The executable path if set, else the first resolved path, else an empty string. With no
    // executable path and resolved paths /a and /b, the location is /a and only /b is listed as a
    // further match.
    const QString location = rule.executablePath.value_or(rule.resolvedExecutablePaths.value(0));
    QString text = isolated(location) + separator() + signatureText(rule);
    QStringList others;
    for (const QString& path : rule.resolvedExecutablePaths) {
        if (path != location) {
            others.append(isolated(path));
        }
    }
    if (!others.isEmpty()) {
        // The line separator starts a new line within the same text, so one label shows both
        // parts.
        text += QChar(QChar::LineSeparator) + Words::localized(Words::alsoMatches) + QLatin1Char(' ')
            + others.join(QStringLiteral(", "));
    }
    return text;
}

QString detailLine(const KelvraAppFilterRule& rule) { return kindTitle(rule.kind) + separator() + detail(rule); }

QStringList notes(const KelvraAppFilterRule& rule, KelvraRoutingMode routingMode)
{
    QStringList found;
    if (fileMissing(rule)) {
        found.append(Words::localized(Words::fileNotFound));
    }
    if (const std::optional<QString> note = actionNote(rule.action, routingMode)) {
        found.append(*note);
    }
    // The identifier alone is not enough: without appleSigned, an application carrying the same
    // identifier gets no Safari note. An absent identifier compares unequal.
    if (rule.kind == Kind::application && rule.appleSigned && rule.bundleIdentifier == QStringLiteral("com.apple.Safari")) {
        found.append(Words::localized(Words::safariNote));
    }
    return found;
}

QStringList limitations()
{
    QStringList texts;
    // This order is the order on screen. The limitations group takes its number of labels from
    // this list when it is built, so an entry added here appears without a change there.
    for (const QString& english : { Words::limitNewConnections, Words::limitDNS, Words::limitSystemServices,
             Words::limitUnidentified, Words::limitOtherUsers, Words::limitChildren, Words::limitShims, Words::limitPing,
             Words::limitProtected }) {
        texts.append(Words::localized(english));
    }
    return texts;
}

} // namespace kelvra::KelvraAppFilterRuleText
