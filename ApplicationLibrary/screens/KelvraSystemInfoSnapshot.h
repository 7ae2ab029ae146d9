#pragma once
// Facts about the application and this machine as localized label and value pairs, in
// display order; pairs without a value are left out.

#include <QList>
#include <QPair>
#include <QString>

namespace kelvra {

struct KelvraSystemInfoSnapshot {
    QList<QPair<QString, QString>> lines;

    bool operator==(const KelvraSystemInfoSnapshot&) const = default;
};

} // namespace kelvra
