#pragma once
// "true" or "false" in the system language (the English word where no table has it).

#include <QString>

namespace kelvra {

QString localizedBoolText(bool value);

} // namespace kelvra
