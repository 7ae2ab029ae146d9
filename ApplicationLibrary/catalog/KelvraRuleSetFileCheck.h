#pragma once
// The data check of one binary rule-set file of the engine: "SRS", a version byte from 1 to
// 5, then rule data; at least 5 and at most 16 MiB bytes. Nothing else is examined.

#include <QByteArrayView>

namespace kelvra {

inline constexpr qsizetype kRuleSetFileMaximumSize = 16 * 1024 * 1024;

// Throws KelvraRoutingError invalidRuleSet when the bytes are not an acceptable rule set.
void ruleSetFileCheck(QByteArrayView bytes);

} // namespace kelvra
