/*
 * Wraps the calls a terminal surface makes into the kit, converting text between QString and UTF-8
 * and logging what happens. Each call first checks the handle and gives up with a log entry when
 * it is null, which is also the state after takeForFree. Text records that the kit fills are
 * copied into Qt values and handed back to the kit before the method returns.
 */
#include "GhosttyTerminal/TerminalSurface.h"

#include "GhosttyTerminal/TerminalDebugLog.h"
#include "GhosttyTerminal/TerminalDebugText.h"
#include "GhosttyTerminal/TerminalKit.h"

namespace kelvra {

namespace {

void logInput(const QString& message)
{
    TerminalDebugLog::log(TerminalDebugCategory::input, [&] { return message; });
}

QString decode(const TerminalKitText& text)
{
    // The length comes from the record, so the text is not read up to a terminator; a null pointer
    // or zero length gives an empty string.
    return text.text && text.textLength > 0 ? QString::fromUtf8(text.text, qsizetype(text.textLength)) : QString();
}

QString sizeText(const QString& text)
{
    // Counts bytes of UTF-8, not characters, and leaves the text itself out of the log.
    return QStringLiteral("bytes=%1 lines=%2").arg(text.toUtf8().size()).arg(TerminalDebugText::lineFeedCount(text));
}

} // namespace

bool TerminalSurface::performBindingAction(const QString& action)
{
    if (!m_surface) {
        TerminalDebugLog::log(TerminalDebugCategory::actions, [] { return QStringLiteral("binding action ignored: missing surface"); });
        return false;
    }
    // Held in a variable so that the pointer stays valid during the call; the length is in bytes.
    const QByteArray bytes = action.toUtf8();
    const bool result = m_kit.surfaceBindingAction(m_surface, bytes.constData(), uintptr_t(bytes.size()));
    TerminalDebugLog::log(TerminalDebugCategory::actions, [&] {
        return QLatin1String("binding action=") + TerminalDebugText::quoted(action) + QLatin1String(" result=")
            + TerminalDebugText::boolText(result);
    });
    return result;
}

bool TerminalSurface::sendText(const QString& text)
{
    if (!m_surface) {
        logInput(QStringLiteral("surface text ignored: missing surface"));
        return false;
    }
    TerminalDebugLog::log(TerminalDebugCategory::input,
        [&] { return QLatin1String("surface text=") + TerminalDebugText::payloadText(text); });
    const QByteArray bytes = text.toUtf8();
    m_kit.surfaceText(m_surface, bytes.constData(), uintptr_t(bytes.size()));
    return true;
}

void TerminalSurface::sendPreedit(const QString& text)
{
    if (!m_surface) {
        TerminalDebugLog::log(TerminalDebugCategory::ime, [] { return QStringLiteral("surface preedit ignored: missing surface"); });
        return;
    }
    TerminalDebugLog::log(TerminalDebugCategory::ime,
        [&] { return QLatin1String("surface preedit=") + TerminalDebugText::payloadText(text); });
    const QByteArray bytes = text.toUtf8();
    m_kit.surfacePreedit(m_surface, bytes.constData(), uintptr_t(bytes.size()));
}

std::optional<TerminalSurface::SelectionText> TerminalSurface::readSelection()
{
    if (!m_surface) {
        logInput(QStringLiteral("surface readSelection ignored: missing surface"));
        return std::nullopt;
    }
    TerminalKitText record;
    // When the call returns false, the record is neither read nor freed.
    if (!m_kit.surfaceReadSelection(m_surface, &record)) {
        logInput(QStringLiteral("surface readSelection returned false"));
        return std::nullopt;
    }
    // The text is copied here, so the result stays usable after the record is freed below. An
    // empty selection is still a result, different from the nullopt of a failed read.
    SelectionText result { decode(record), record.offsetStart, record.offsetLength };
    if (result.text.isEmpty()) {
        logInput(QStringLiteral("surface readSelection empty"));
    } else {
        TerminalDebugLog::log(TerminalDebugCategory::input, [&] {
            return QLatin1String("surface readSelection ") + sizeText(result.text)
                + QStringLiteral(" offset=%1+%2").arg(result.offsetStart).arg(result.offsetLength);
        });
    }
    m_kit.surfaceFreeText(m_surface, &record);
    return result;
}

std::optional<TerminalSurface::QuicklookWordResult> TerminalSurface::quicklookWord()
{
    if (!m_surface) {
        logInput(QStringLiteral("surface quicklookWord ignored: missing surface"));
        return std::nullopt;
    }
    TerminalKitText record;
    if (!m_kit.surfaceQuicklookWord(m_surface, &record)) {
        logInput(QStringLiteral("surface quicklookWord returned false"));
        return std::nullopt;
    }
    QuicklookWordResult result { decode(record), record.offsetStart, record.offsetLength, record.topLeftX, record.topLeftY };
    TerminalDebugLog::log(TerminalDebugCategory::input, [&] {
        return QLatin1String("surface quicklookWord word=") + TerminalDebugText::payloadText(result.word)
            + QStringLiteral(" offset=%1+%2 pointX=").arg(result.offsetStart).arg(result.offsetLength)
            + TerminalDebugText::fixed(result.pointX) + QLatin1String(" pointY=") + TerminalDebugText::fixed(result.pointY);
    });
    // Comes last because the record's text belongs to the kit; the result and the log use the
    // copy.
    m_kit.surfaceFreeText(m_surface, &record);
    return result;
}

bool TerminalSurface::selectionContainsQuicklookWord()
{
    // Each of the two reads frees its own record, so only copies are compared here.
    const auto selection = readSelection();
    if (!selection) {
        return false;
    }
    const auto word = quicklookWord();
    // A word of length zero would fit inside a selection around it, so it is ruled out before the
    // ranges are compared.
    if (!word || word->word.isEmpty() || word->offsetLength == 0) {
        return false;
    }
    // The sums are made in 64 bits. A selection 10+5 ends at 15, so a word 12+3 is contained,
    // while 12+4 ends at 16 and is not.
    const quint64 selectionEnd = quint64(selection->offsetStart) + selection->offsetLength;
    const quint64 wordEnd = quint64(word->offsetStart) + word->offsetLength;
    const bool contained = word->offsetStart >= selection->offsetStart && wordEnd <= selectionEnd;
    TerminalDebugLog::log(TerminalDebugCategory::input, [&] {
        return QLatin1String("surface selectionContainsQuicklookWord=") + TerminalDebugText::boolText(contained)
            + QStringLiteral(" selection=%1+%2 word=%3+%4")
                  .arg(selection->offsetStart)
                  .arg(selection->offsetLength)
                  .arg(word->offsetStart)
                  .arg(word->offsetLength);
    });
    return contained;
}

// Hands the handle over once and sets the member to null, so the caller takes on freeing it. A
// second call gets nullptr, and the other methods then act as if there were no surface.
TerminalKitSurface TerminalSurface::takeForFree()
{
    if (m_hasBeenFreed || !m_surface) {
        return nullptr;
    }
    m_hasBeenFreed = true;
    return std::exchange(m_surface, nullptr);
}

} // namespace kelvra
