#pragma once
// A piece of text in one colour; a sentence of runs is drawn by KelvraTextLabel in one
// font, the way the wordmark highlights the product name inside running text.

#include <QColor>
#include <QList>
#include <QString>

namespace kelvra {

struct KelvraTextRun {
    QString text;
    QColor color;

    bool operator==(const KelvraTextRun&) const = default;
};

using KelvraTextRuns = QList<KelvraTextRun>;

} // namespace kelvra
