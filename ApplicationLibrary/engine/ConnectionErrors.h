#pragma once
// Errors of the engine pages' own records.

#include "Library/core/DomainError.h"

namespace kelvra::ConnectionErrors {

// A keyed connection record that lacks `key` or holds it with another type.
DomainError invalidRecord(const QString& key);

} // namespace kelvra::ConnectionErrors
