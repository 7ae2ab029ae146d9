/*
 * Converts each supported preference type to text and back through one codec per type. Decoding
 * gives none when the text does not hold the expected kind of value, and collections are accepted
 * whole or not at all, so a caller does not see a half-read one. Bool and text share the scalar
 * helpers, and the set codec builds on the list codec.
 */
#pragma once
// How each preference type is kept as JSON text in the shared database.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace kelvra {

// Left undefined, so using a type without a specialisation fails to compile.
template <typename T>
struct PreferenceCodec;

namespace detail {
std::optional<QString> readPreference(const QString& name);
void writePreference(const QString& name, const QString& jsonText);
void removePreference(const QString& name);
std::optional<QJsonValue> parseScalar(const std::optional<QString>& text);
QString writeScalar(const QJsonValue& value);
} // namespace detail

template <>
struct PreferenceCodec<bool> {
    static QString encode(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
    static std::optional<bool> decode(const std::optional<QString>& text)
    {
        const auto v = detail::parseScalar(text);
        // A stored number 1 is not a bool and gives none; nothing is converted.
        return v && v->isBool() ? std::optional<bool>(v->toBool()) : std::nullopt;
    }
};

template <>
struct PreferenceCodec<qint64> {
    static QString encode(qint64 value) { return QString::number(value); }
    static std::optional<qint64> decode(const std::optional<QString>& text)
    {
        if (!text) {
            return std::nullopt;
        }
        bool ok = false;
        // Reads base 10 and clears ok for text that is not a whole number or leaves the 64-bit
        // range: "12" gives 12, while "1.5" and "9223372036854775808" give none.
        const qint64 value = text->toLongLong(&ok);
        return ok ? std::optional<qint64>(value) : std::nullopt;
    }
};

template <>
struct PreferenceCodec<QString> {
    static QString encode(const QString& value) { return detail::writeScalar(QJsonValue(value)); }
    static std::optional<QString> decode(const std::optional<QString>& text)
    {
        const auto v = detail::parseScalar(text);
        // toString() returns an empty text for other kinds, so without the isString test a stored
        // number would read as an empty preference.
        return v && v->isString() ? std::optional<QString>(v->toString()) : std::nullopt;
    }
};

template <>
struct PreferenceCodec<QStringList> {
    static QString encode(const QStringList& value)
    {
        return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(value)).toJson(QJsonDocument::Compact));
    }
    static std::optional<QStringList> decode(const std::optional<QString>& text)
    {
        if (!text) {
            return std::nullopt;
        }
        const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
        // A parse error gives a null document, which is not an array, so broken JSON ends here
        // too.
        if (!document.isArray()) {
            return std::nullopt;
        }
        QStringList list;
        for (const QJsonValue& item : document.array()) {
            // One item that is not a text rejects the whole list: ["a",1] gives none, not a list
            // of "a". An empty array gives an empty list, which differs from none.
            if (!item.isString()) {
                return std::nullopt;
            }
            list.append(item.toString());
        }
        return list;
    }
};

// A set as a JSON array in sorted order, so equal sets are stored as equal texts.
template <>
struct PreferenceCodec<QSet<QString>> {
    static QString encode(const QSet<QString>& value)
    {
        QStringList sorted(value.begin(), value.end());
        // A QSet has no fixed iteration order, so without the sort a set of "a" and "b" could be
        // stored either way round.
        sorted.sort();
        return PreferenceCodec<QStringList>::encode(sorted);
    }
    static std::optional<QSet<QString>> decode(const std::optional<QString>& text)
    {
        const auto list = PreferenceCodec<QStringList>::decode(text);
        // Repeated items in the stored array collapse: ["a","a"] gives a set of one.
        return list ? std::optional<QSet<QString>>(QSet<QString>(list->begin(), list->end())) : std::nullopt;
    }
};

// A map from text to text as a JSON object.
template <>
struct PreferenceCodec<QMap<QString, QString>> {
    static QString encode(const QMap<QString, QString>& value)
    {
        // QJsonObject keeps its keys sorted, so equal maps give equal texts without a sort here.
        QJsonObject object;
        for (auto it = value.begin(); it != value.end(); ++it) {
            object.insert(it.key(), it.value());
        }
        return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    }
    static std::optional<QMap<QString, QString>> decode(const std::optional<QString>& text)
    {
        if (!text) {
            return std::nullopt;
        }
        const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
        if (!document.isObject()) {
            return std::nullopt;
        }
        QMap<QString, QString> map;
        const QJsonObject object = document.object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            // As with lists, {"a":"x","b":1} gives none rather than the first entry alone.
            if (!it.value().isString()) {
                return std::nullopt;
            }
            map.insert(it.key(), it.value().toString());
        }
        return map;
    }
};

} // namespace kelvra
