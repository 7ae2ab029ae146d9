#pragma once
// Where the program's loadable modules lie: beside the running executable in the build tree,
// in <libdir>/kelvra when installed. Usable before any Qt application object exists.

#include <QStringList>

namespace kelvra::ProgramModulePath {

// The places to look for the module file `fileName`, in order.
QStringList candidates(const QString& fileName);

} // namespace kelvra::ProgramModulePath
