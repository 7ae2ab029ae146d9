// The user's own terminal configuration text: every line read is written back by the
// generated configuration file, and what is written must read back as the same commands.

#include "GhosttyTerminal/TerminalConfiguration.h"
#include "GhosttyTerminal/TerminalCustomConfiguration.h"
#include "fuzz/FuzzSupport.h"

using namespace kelvra;

namespace {

// Each call fills a fresh builder, so nothing carries over from an earlier text and the lists
// returned can be compared on their own.
QList<TerminalConfigCommand> read(const QString& text)
{
    TerminalConfiguration::Builder builder;
    TerminalCustomConfiguration::parse(text, builder);
    return builder.commands;
}

// Compares the commands in order, by key and text. The sizes are required equal first because the
// loop uses one index for both lists.
void requireSame(const QList<TerminalConfigCommand>& written, const QList<TerminalConfigCommand>& readBack, const QString& file)
{
    KELVRA_FUZZ_REQUIRE(written.size() == readBack.size(), QStringLiteral("file: %1").arg(fuzz::shown(file)));
    for (qsizetype i = 0; i < written.size(); ++i) {
        KELVRA_FUZZ_REQUIRE(written[i].customKey() == readBack[i].customKey() && written[i].text() == readBack[i].text(),
            QStringLiteral("wrote %1 = %2, read %3 = %4")
                .arg(fuzz::shown(written[i].customKey()), fuzz::shown(written[i].text()), fuzz::shown(readBack[i].customKey()),
                    fuzz::shown(readBack[i].text())));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<TerminalConfigCommand> commands = read(fuzz::text(data, size));
    const TerminalConfiguration configuration { commands };
    const QString lines = configuration.renderedText();
    requireSame(commands, read(lines), lines);
    // The second trip goes through the whole generated file. The other two arguments stay at their
    // defaults, since requireSame accepts no command beyond those first read.
    const QString file = renderConfigContents(QString(), configuration, TerminalConfiguration());
    requireSame(commands, read(file), file);
    return 0;
}
