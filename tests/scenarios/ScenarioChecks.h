#pragma once
// What the scenarios check outside the program's windows: the processes it leaves behind.

#include <QList>

#include <sys/types.h>

namespace kelvra::test {

// The tunnel hosts (kelvra-system) and probe children (kelvra) whose environment names this
// test's KELVRA_HOME: what the program started and must not leave behind.
QList<pid_t> programChildrenOfThisHome();

} // namespace kelvra::test
