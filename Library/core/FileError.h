/*
 * Builds the errors of file and directory work, one named factory for each kind of failure. A
 * factory pairs a fixed code with a message holding the path and, where there is one, the system's
 * reason, and the private constructor adds the domain.
 */
#pragma once
// Failures of the product's file work (domain "KelvraFiles"); the codes are part of what
// callers and tests check.

#include "Library/core/DomainError.h"

namespace kelvra {

// The code, not the text, tells failures apart: 20 and 21 read the same to the user, as do 24 and
// 30.
class FileError : public DomainError {
public:
    static FileError cannotCreateDirectory(const QString& path)
    {
        return { 1, QStringLiteral("Cannot create the directory %1.").arg(path) };
    }
    static FileError cannotProtectDirectory(const QString& path) { return { 2, QStringLiteral("Cannot protect the directory %1.").arg(path) }; }
    static FileError notPrivateDirectory(const QString& path)
    {
        return { 3, QStringLiteral("The directory %1 is not a private directory of this user.").arg(path) };
    }
    static FileError cannotProtect(const QString& path, const QString& reason)
    {
        // Both values go into one arg call, which fills the places in a single pass; with chained
        // calls a "%2" inside the path would be replaced by the reason.
        return { 10, QStringLiteral("Cannot protect %1: %2").arg(path, reason) };
    }
    // Opening the file for writing failed.
    static FileError cannotOpenForWriting(const QString& path, const QString& reason)
    {
        return { 20, QStringLiteral("Cannot write %1: %2").arg(path, reason) };
    }
    // Writing the bytes failed.
    static FileError cannotWrite(const QString& path, const QString& reason) { return { 21, QStringLiteral("Cannot write %1: %2").arg(path, reason) }; }
    static FileError cannotReplace(const QString& path, const QString& reason)
    {
        return { 22, QStringLiteral("Cannot replace %1: %2").arg(path, reason) };
    }
    static FileError cannotRead(const QString& path, const QString& reason) { return { 23, QStringLiteral("Cannot read %1: %2").arg(path, reason) }; }
    // A damaged file could not be kept aside as <file>.damaged.
    static FileError cannotSetAside(const QString& path, const QString& kept)
    {
        return { 24, QStringLiteral("Cannot move %1 aside to %2.").arg(path, kept) };
    }
    static FileError cannotRemove(const QString& path) { return { 25, QStringLiteral("Cannot remove the file ") + path }; }
    static FileError cannotMoveAside(const QString& path, const QString& aside)
    {
        return { 30, QStringLiteral("Cannot move %1 aside to %2.").arg(path, aside) };
    }

private:
    // Not explicit, because the factories return braced lists, which could not use an explicit
    // constructor.
    FileError(int code, QString description) : DomainError(QStringLiteral("KelvraFiles"), code, std::move(description)) {}
};

} // namespace kelvra
