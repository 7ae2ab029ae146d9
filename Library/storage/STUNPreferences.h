#pragma once
// The STUN test's server (tools page), beside the other shared preferences; empty for the
// test's own default.

#include "Library/storage/SharedPreferences.h"

namespace kelvra::SharedPreferences {

extern const Preference<QString> stunServer;

} // namespace kelvra::SharedPreferences
