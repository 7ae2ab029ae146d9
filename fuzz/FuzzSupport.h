#pragma once
// What every fuzz target shares: the process set-up (a private KELVRA_HOME, a core
// application, quiet logs), the texts and byte views of an input, and the one way a target
// reports a broken property: a message on stderr and an abort, which libFuzzer records
// as a finding with the input that caused it.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelvra::fuzz {

// The directory KELVRA_HOME points to in this fuzzing process.
QString home();

QByteArrayView bytes(const uint8_t* data, size_t size);
// The input as UTF-8 (invalid sequences become replacement characters, as QString does
// with any outside text).
QString text(const uint8_t* data, size_t size);

[[noreturn]] void fail(const char* property, const QString& detail = {});

// A short, printable form of a value for a finding's message.
QString shown(const QByteArray& value);
QString shown(const QString& value);
QString shown(const std::string& value);

} // namespace kelvra::fuzz

// Ends the run as a finding when `condition` does not hold.
#define KELVRA_FUZZ_REQUIRE(condition, detail)                                                      \
    do {                                                                                            \
        if (!(condition)) {                                                                         \
            ::kelvra::fuzz::fail(#condition, (detail));                                             \
        }                                                                                           \
    } while (false)
