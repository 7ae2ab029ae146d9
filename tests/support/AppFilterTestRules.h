#pragma once
// Per-application filter rules the tests of several areas build their policies from.

#include "Library/storage/KelvraAppFilterRule.h"

#include <QString>

namespace kelvra::test {

// A program rule for `path` (also its resolved path), made at a fixed time.
KelvraAppFilterRule programRule(const QString& path, KelvraAppFilterAction action);

} // namespace kelvra::test
