#include "Library/engine/ZovavuFormatConfig.h"

#include "Library/engine/ZovavuJsonText.h"

namespace kelvra {

QString ZovavuFormatConfig(const QString& configuration)
{
    // The parser has checked every string as UTF-8, so writing cannot fail.
    return QString::fromStdString(ZovavuJsonText::parse(configuration).dump(2));
}

} // namespace kelvra
