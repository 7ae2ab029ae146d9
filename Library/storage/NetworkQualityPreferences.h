#pragma once
// The network-quality test's settings (tools page), beside the other shared preferences.
// An empty nqConfigURL means the engine's default configuration; nqMaxRuntime is in
// seconds.

#include "Library/storage/SharedPreferences.h"

namespace kelvra::SharedPreferences {

extern const Preference<QString> nqConfigURL;
extern const Preference<bool> nqSerial;
extern const Preference<bool> nqHttp3;
extern const Preference<qint64> nqMaxRuntime;

} // namespace kelvra::SharedPreferences
