#pragma once
// An ordered list of terminal configuration lines, its builder, and the rendering of the
// generated configuration file.

#include "GhosttyTerminal/TerminalConfigCommand.h"

#include <QList>
#include <QString>

#include <cstddef>
#include <utility>

namespace kelvra {

struct TerminalConfiguration {
    // Collects commands in order; nothing is merged, sorted or checked.
    struct Builder {
        QList<TerminalConfigCommand> commands;

        void fontFamily(const QString& family);
        void fontSize(float size);
        void fontThicken(bool enabled);
        void fontThickenStrength(qint64 strength);
        void cursorStyle(TerminalCursorStyle style);
        void cursorStyleBlink(bool enabled);
        void cursorColor(const QString& color);
        void cursorText(const QString& color);
        void cursorOpacity(double opacity);
        void background(const QString& color);
        void foreground(const QString& color);
        void selectionBackground(const QString& color);
        void selectionForeground(const QString& color);
        void boldColor(const QString& color);
        void palette(qint64 index, const QString& color);
        void minimumContrast(double contrast);
        void backgroundOpacity(double opacity);
        void backgroundBlur(qint64 radius);
        void windowPaddingX(qint64 padding);
        void windowPaddingY(qint64 padding);
        void custom(const QString& key, const QString& value);
    };

    QList<TerminalConfigCommand> commands;

    // Runs `step` once on an empty builder (or one holding the base's commands) and returns
    // the commands it appended, in order.
    template <typename Step>
    static TerminalConfiguration build(Step&& step)
    {
        Builder builder;
        std::forward<Step>(step)(builder);
        return { std::move(builder.commands) };
    }

    template <typename Step>
    static TerminalConfiguration build(const TerminalConfiguration& base, Step&& step)
    {
        Builder builder { base.commands };
        std::forward<Step>(step)(builder);
        return { std::move(builder.commands) };
    }

    // Copies with one command appended; the receiver is unchanged.
    TerminalConfiguration appending(const TerminalConfigCommand& command) const;
    TerminalConfiguration fontFamily(const QString& family) const;
    TerminalConfiguration fontSize(float size) const;
    TerminalConfiguration fontThicken(bool enabled) const;
    TerminalConfiguration fontThickenStrength(qint64 strength) const;
    TerminalConfiguration cursorStyle(TerminalCursorStyle style) const;
    TerminalConfiguration cursorStyleBlink(bool enabled) const;
    TerminalConfiguration cursorColor(const QString& color) const;
    TerminalConfiguration cursorText(const QString& color) const;
    TerminalConfiguration cursorOpacity(double opacity) const;
    TerminalConfiguration background(const QString& color) const;
    TerminalConfiguration foreground(const QString& color) const;
    TerminalConfiguration selectionBackground(const QString& color) const;
    TerminalConfiguration selectionForeground(const QString& color) const;
    TerminalConfiguration boldColor(const QString& color) const;
    TerminalConfiguration palette(qint64 index, const QString& color) const;
    TerminalConfiguration minimumContrast(double contrast) const;
    TerminalConfiguration backgroundOpacity(double opacity) const;
    TerminalConfiguration backgroundBlur(qint64 radius) const;
    TerminalConfiguration windowPaddingX(qint64 padding) const;
    TerminalConfiguration windowPaddingY(qint64 padding) const;
    TerminalConfiguration custom(const QString& key, const QString& value) const;

    // The lines of all commands joined by line feeds, without a final line feed.
    QString renderedText() const;

    // Block cursor that blinks, font size 14, thickened font.
    static const TerminalConfiguration& defaultBase();

    friend bool operator==(const TerminalConfiguration&, const TerminalConfiguration&) = default;
};

size_t qHash(const TerminalConfiguration& configuration, size_t seed = 0);

// The text of a generated configuration file: the trimmed template, the configuration's
// lines and the theme's lines, each present part on its own lines, ending in one line feed;
// the empty text when all three are empty.
QString renderConfigContents(const QString& templateText, const TerminalConfiguration& configuration,
    const TerminalConfiguration& themeConfiguration);

// `TerminalConfiguration::defaultBase()` rendered.
const QString& defaultBaseConfigContents();

} // namespace kelvra
