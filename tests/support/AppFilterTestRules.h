#pragma once
// Per-application filter rules the tests of several areas build their policies from.

#include "Library/storage/KelvraAppFilterError.h"
#include "Library/storage/KelvraAppFilterRule.h"

#include <QString>

#include <functional>
#include <optional>

namespace kelvra::test {

// A program rule for `path` (also its resolved path), made at a fixed time.
KelvraAppFilterRule programRule(const QString& path, KelvraAppFilterAction action);

// The case of the per-application filter error that `action` threw, if it threw one.
std::optional<KelvraAppFilterError::Case> appFilterFailure(const std::function<void()>& action);

} // namespace kelvra::test
