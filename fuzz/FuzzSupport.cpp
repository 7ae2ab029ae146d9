/*
 * Prepares a fuzzing process and turns raw input into Qt views, text and printable excerpts.
 * libFuzzer's initialize hook runs setUp before the first input, and the private home created
 * there is what home() reports from then on; before that it gives an empty string. A target that
 * finds a broken property ends in fail, which does not return.
 */
#include "fuzz/FuzzSupport.h"

#include "Library/core/SystemLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace kelvra::fuzz {
namespace {

QTemporaryDir* gHome = nullptr;

} // namespace

QString home() { return gHome ? gHome->path() : QString(); }

QByteArrayView bytes(const uint8_t* data, size_t size)
{
    // No copy is made, so the view is valid only as long as the input buffer.
    return QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size));
}

QString text(const uint8_t* data, size_t size) { return QString::fromUtf8(bytes(data, size)); }

void fail(const char* property, const QString& detail)
{
    std::fprintf(stderr, "\n== broken property: %s\n%s\n", property, detail.toLocal8Bit().constData());
    std::fflush(stderr);
    std::abort();
}

// Works on at most the first 400 bytes: a newline becomes \x0a and a backslash \x5c, so escapes
// stay unambiguous.
QString shown(const QByteArray& value)
{
    QByteArray escaped;
    for (const char c : value.left(400)) {
        const auto u = static_cast<unsigned char>(c);
        escaped += (u >= 0x20 && u < 0x7f && c != '\\') ? QByteArray(1, c) : "\\x" + QByteArray::number(u, 16).rightJustified(2, '0');
    }
    if (value.size() > 400) {
        escaped += "…";
    }
    return QString::fromLatin1(escaped);
}

QString shown(const QString& value) { return shown(value.toUtf8()); }
QString shown(const std::string& value) { return shown(QByteArray::fromStdString(value)); }

// Every target gets a private home (some parsers read files relative to it) and a core
// application (some Qt classes need one).
void setUp()
{
    gHome = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/kelvra-fuzz-XXXXXX"));
    if (!gHome->isValid()) {
        std::fprintf(stderr, "cannot create a temporary home\n");
        std::exit(2);
    }
    qputenv("KELVRA_HOME", gHome->path().toUtf8());
    SystemLog::setStderrEnabled(false);
    // QCoreApplication keeps a reference to argc, so it and argv must outlive this call.
    static int argc = 1;
    static char name[] = "kelvra-fuzz";
    static char* argv[] = { name, nullptr };
    new QCoreApplication(argc, argv);
    std::atexit([] { delete gHome; });
}

} // namespace kelvra::fuzz

// libFuzzer calls this once before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kelvra::fuzz::setUp();
    return 0;
}
