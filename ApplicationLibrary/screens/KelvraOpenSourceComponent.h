#pragma once
// One open-source component that this build contains, as the licences screen lists it. Its
// identity is its name.

#include <QString>

#include <optional>

namespace kelvra {

struct KelvraOpenSourceComponent {
    QString id;
    QString name;
    QString licenseName;
    QString notice;
    // The address its row links to; absent means no link.
    std::optional<QString> url;

    KelvraOpenSourceComponent(QString name, QString licenseName, QString notice, std::optional<QString> url)
        : id(name), name(std::move(name)), licenseName(std::move(licenseName)), notice(std::move(notice)), url(std::move(url))
    {
    }

    bool operator==(const KelvraOpenSourceComponent&) const = default;
};

} // namespace kelvra
