#pragma once
// Failures of writing what starts a program at login (domain "KelvraLoginStart"); the codes
// are part of what callers and tests check.

#include "Library/core/DomainError.h"

#include <algorithm>

namespace kelvra {

class LoginStartError : public DomainError {
public:
    // A value that the start-up file's format cannot carry without changing what it runs.
    static LoginStartError unsafeValue(const QString& value)
    {
        return { 1, QStringLiteral("Cannot write \"%1\" into a start-up file: it holds a line break or another control character.").arg(value) };
    }
    // Throws unsafeValue for a value with a line break or another control character.
    static void refuseControlCharacters(const QString& value)
    {
        if (std::any_of(value.begin(), value.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; })) {
            throw unsafeValue(value);
        }
    }
    // systemd runs no program whose path holds a quote or a backslash.
    static LoginStartError unsafeForUnit(const QString& program)
    {
        return { 3, QStringLiteral("systemd cannot start %1: its path holds a quote or a backslash.").arg(program) };
    }
    static LoginStartError hostNotFound()
    {
        return { 4, QStringLiteral("The tunnel host kelvra-system was not found beside Kelvra. Set KELVRA_SYSTEM_BIN to its path.") };
    }
    static LoginStartError notAbsolute(const QString& program)
    {
        return { 2, QStringLiteral("The program %1 is not given as an absolute path.").arg(program) };
    }

private:
    LoginStartError(int code, QString description) : DomainError(QStringLiteral("KelvraLoginStart"), code, std::move(description)) {}
};

} // namespace kelvra
