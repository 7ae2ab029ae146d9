/*
 * Builds the identity, match paths, checks and JSON form of a per-application rule. fromJson only
 * parses: it reads members through helpers that share one `ok` flag and returns nothing if any
 * read or conversion fails, but a rule it returns can still break what validate demands, so
 * validate must be called separately. toJson and fromJson use the same member names and raw values
 * and must change together. matchPaths feeds both validate and the snapshot, so the paths checked
 * are the ones later resolved.
 */
#include "Library/storage/KelvraAppFilterRule.h"

#include "Library/core/KelvraRawValueTable.h"
#include "Library/storage/KelvraAppFilterError.h"
#include "Library/storage/KelvraAppFilterProtection.h"

#include <QDir>

#include <nlohmann/json.hpp>

namespace kelvra {
namespace {

// These texts are stored in policies and hashed into snapshots: renaming one makes saved rules of
// that kind unparsable and changes snapshot digests.
constexpr KelvraRawValueTable<KelvraAppFilterRule::Kind, 2> kKindRawValues { {
    std::pair { KelvraAppFilterRule::Kind::application, "application" },
    std::pair { KelvraAppFilterRule::Kind::executable, "executable" },
} };

using Json = nlohmann::json;

[[noreturn]] void invalid(const QString& detail) { throw KelvraAppFilterError(KelvraAppFilterError::Case::invalidRule, detail); }

// Newline and tab fall in this category, so a path containing either is refused although Linux
// would accept it as a file name.
bool hasControlCharacter(const QString& text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control) {
            return true;
        }
    }
    return false;
}

// Text made only of spaces counts as missing. A plain QString such as displayName arrives wrapped
// in a filled optional, so for it the trimmed check is what decides.
void requireText(const std::optional<QString>& text, const char* field)
{
    if (!text || text->trimmed().isEmpty()) {
        invalid(QStringLiteral("(%1 is missing)").arg(QLatin1String(field)));
    }
}

void requirePath(const QString& path)
{
    if (!QDir::isAbsolutePath(path) || hasControlCharacter(path)) {
        invalid(QStringLiteral("(%1 is not an absolute path)").arg(path));
    }
}

const Json* member(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Missing or null: absent, and fine. Another type: `ok` turns false.
std::optional<QString> optionalText(const Json& object, const char* key, bool& ok)
{
    const Json* value = member(object, key);
    if (!value || value->is_null()) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        // The helpers lower `ok` and never raise it, so a later good member cannot hide an earlier
        // bad one.
        ok = false;
        return std::nullopt;
    }
    return QString::fromStdString(value->get<std::string>());
}

std::optional<QString> requiredText(const Json& object, const char* key, bool& ok)
{
    const Json* value = member(object, key);
    // A JSON null is not a string, so unlike in optionalText it fails here.
    if (!value || !value->is_string()) {
        ok = false;
        return std::nullopt;
    }
    return QString::fromStdString(value->get<std::string>());
}

bool requiredFlag(const Json& object, const char* key, bool& ok)
{
    const Json* value = member(object, key);
    if (!value || !value->is_boolean()) {
        ok = false;
        return false;
    }
    return value->get<bool>();
}

QStringList textArray(const Json& object, const char* key, bool& ok)
{
    const Json* value = member(object, key);
    if (!value || !value->is_array()) {
        ok = false;
        return {};
    }
    QStringList texts;
    for (const Json& item : *value) {
        // One item of another type discards the whole list; an empty array is valid and leaves
        // `ok` alone.
        if (!item.is_string()) {
            ok = false;
            return {};
        }
        texts.append(QString::fromStdString(item.get<std::string>()));
    }
    return texts;
}

void putOptional(Json& json, const char* key, const std::optional<QString>& text)
{
    if (text) {
        json[key] = text->toStdString();
    }
}

} // namespace

QString rawValue(KelvraAppFilterRule::Kind kind) { return kKindRawValues.rawValue(kind); }

std::optional<KelvraAppFilterRule::Kind> appFilterRuleKindFromRawValue(const QString& text) { return kKindRawValues.fromRawValue(text); }

// The prefix keeps the two kinds apart: an application rule for "editor.desktop" gives
// "app:editor.desktop", whatever program it starts, and so cannot equal the key of an executable
// rule.
QString KelvraAppFilterRule::identityKey() const
{
    if (kind == Kind::application) {
        return QStringLiteral("app:") + bundleIdentifier.value_or(QString());
    }
    return QStringLiteral("exe:") + executablePath.value_or(QString());
}

QStringList KelvraAppFilterRule::matchPaths() const
{
    QStringList paths;
    if (executablePath) {
        paths.append(*executablePath);
    }
    // With executable path /usr/bin/a and resolved paths /usr/bin/a and /opt/a/a the result is
    // /usr/bin/a, /opt/a/a, since removeDuplicates keeps the first occurrence.
    paths.append(resolvedExecutablePaths);
    paths.removeDuplicates();
    return paths;
}

void KelvraAppFilterRule::validate() const
{
    if (id.isNull()) {
        invalid(QStringLiteral("(the rule has no id)"));
    }
    requireText(displayName, "the name");
    if (kind == Kind::application) {
        requireText(bundleIdentifier, "the desktop-file id");
        requireText(bundlePath, "the desktop entry");
        requirePath(*bundlePath);
        if (KelvraAppFilterProtection::isProtectedBundle(*bundleIdentifier)) {
            throw KelvraAppFilterError(KelvraAppFilterError::Case::protectedComponent);
        }
    } else {
        requireText(executablePath, "the program path");
        // Presence is what counts here: even an empty string in either field is refused.
        if (bundleIdentifier || bundlePath) {
            invalid(QStringLiteral("(a program rule names no desktop entry)"));
        }
    }
    // Counts the resolved list only, duplicates included; with 8 distinct resolved paths and a
    // different executable path the loop below checks 9.
    if (resolvedExecutablePaths.size() > kMaximumResolvedPaths) {
        invalid(QStringLiteral("(more than %1 program paths)").arg(kMaximumResolvedPaths));
    }
    // An application rule may have neither an executable path nor resolved paths; the loop then
    // runs zero times and the rule passes.
    for (const QString& path : matchPaths()) {
        requirePath(path);
        if (KelvraAppFilterProtection::isProtectedExecutable(path)) {
            throw KelvraAppFilterError(KelvraAppFilterError::Case::protectedComponent);
        }
    }
}

nlohmann::json KelvraAppFilterRule::toJson() const
{
    Json paths = Json::array();
    for (const QString& path : resolvedExecutablePaths) {
        paths.push_back(path.toStdString());
    }
    Json json = {
        { "id", id.toString(QUuid::WithoutBraces).toUpper().toStdString() },
        { "kind", rawValue(kind).toStdString() },
        { "displayName", displayName.toStdString() },
        { "resolvedExecutablePaths", std::move(paths) },
        { "appleSigned", appleSigned },
        { "signatureTrusted", signatureTrusted },
        { "action", rawValue(action).toStdString() },
        { "createdAt", createdAt.toUTC().toString(Qt::ISODateWithMs).toStdString() },
    };
    putOptional(json, "bundleIdentifier", bundleIdentifier);
    putOptional(json, "bundlePath", bundlePath);
    putOptional(json, "executablePath", executablePath);
    putOptional(json, "teamIdentifier", teamIdentifier);
    return json;
}

std::optional<KelvraAppFilterRule> KelvraAppFilterRule::fromJson(const nlohmann::json& json)
{
    if (!json.is_object()) {
        return std::nullopt;
    }
    bool ok = true;
    KelvraAppFilterRule rule;
    const std::optional<QString> id = requiredText(json, "id", ok);
    const std::optional<QString> kind = requiredText(json, "kind", ok);
    const std::optional<QString> action = requiredText(json, "action", ok);
    const std::optional<QString> createdAt = requiredText(json, "createdAt", ok);
    rule.displayName = requiredText(json, "displayName", ok).value_or(QString());
    rule.bundleIdentifier = optionalText(json, "bundleIdentifier", ok);
    rule.bundlePath = optionalText(json, "bundlePath", ok);
    rule.executablePath = optionalText(json, "executablePath", ok);
    rule.teamIdentifier = optionalText(json, "teamIdentifier", ok);
    rule.resolvedExecutablePaths = textArray(json, "resolvedExecutablePaths", ok);
    rule.appleSigned = requiredFlag(json, "appleSigned", ok);
    rule.signatureTrusted = requiredFlag(json, "signatureTrusted", ok);
    if (!ok) {
        return std::nullopt;
    }
    // Dereferencing the four texts is valid only after the `ok` check, as a failed required read
    // leaves them without a value.
    rule.id = QUuid::fromString(*id);
    const auto parsedKind = appFilterRuleKindFromRawValue(*kind);
    const auto parsedAction = appFilterActionFromRawValue(*action);
    rule.createdAt = QDateTime::fromString(*createdAt, Qt::ISODateWithMs);
    // Malformed text shows up differently per type: a null QUuid, no value for kind or action, an
    // invalid QDateTime. A stored all-zero UUID is refused as well.
    if (rule.id.isNull() || !parsedKind || !parsedAction || !rule.createdAt.isValid()) {
        return std::nullopt;
    }
    rule.kind = *parsedKind;
    rule.action = *parsedAction;
    return rule;
}

} // namespace kelvra
