#pragma once
// How each preference type is kept as JSON text in the shared database.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace kelvra {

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
        if (!document.isArray()) {
            return std::nullopt;
        }
        QStringList list;
        for (const QJsonValue& item : document.array()) {
            if (!item.isString()) {
                return std::nullopt;
            }
            list.append(item.toString());
        }
        return list;
    }
};

} // namespace kelvra
