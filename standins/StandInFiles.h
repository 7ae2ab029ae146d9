#pragma once
// The small text files of the throwaway servers the stand-ins start: their configurations,
// logs and pid files.

#include <QFile>
#include <QString>

namespace kelvra::test {

// The file's text, or an empty text when it cannot be read (not written yet).
QString readText(const QString& path);

// Writes `text` as UTF-8 over the file and gives it `permissions`.
bool writeText(const QString& path, const QString& text, QFile::Permissions permissions);

} // namespace kelvra::test
