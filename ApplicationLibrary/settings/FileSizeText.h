#pragma once
// The size of files as the settings show it: decimal units in the interface language's
// number format, and one fixed text for nothing at all.

#include <QString>

namespace kelvra {

QString fileSizeText(qint64 bytes);

} // namespace kelvra
