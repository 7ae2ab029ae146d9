// What a program in the terminal writes, as the kit's scanner of control strings sees it:
// however the bytes are cut into writes, the same bytes pass through, the same whole
// strings come out, each exactly as it arrived, and the same control functions are reported
// in the same places of the stream (here a repeat request is taken instead of libvterm and
// every other function followed). The first input byte seeds where the input is cut.

#include "GhosttyTerminal/TerminalControlStringScanner.h"
#include "fuzz/FuzzSupport.h"

#include <QList>

using namespace kelvra;

namespace {

// A reported function, and how much had passed through when it was handled.
QByteArray describe(const TerminalControlSequence& sequence, qsizetype passedBefore)
{
    QByteArray text = QByteArray::number(int(sequence.kind)) + ' ' + sequence.leader + sequence.intermediate + sequence.final + ' '
        + QByteArray::number(sequence.count) + " @" + QByteArray::number(passedBefore);
    for (int i = 0; i < sequence.count; ++i) {
        text += (sequence.subParameter[size_t(i)] ? ':' : ';') + QByteArray::number(sequence.parameters[size_t(i)]);
    }
    return text;
}

struct Heard {
    QByteArray passed;
    QList<QByteArray> sequences;
    QList<QByteArray> payloads;
    QList<QByteArray> handled;

    TerminalControlStringScanner::Sink sink()
    {
        return { [this](QByteArrayView bytes) { passed.append(bytes); },
            [this](TerminalControlStringScanner::Kind, QByteArrayView payload, QByteArrayView sequence) {
                payloads.append(payload.toByteArray());
                sequences.append(sequence.toByteArray());
            },
            [](const TerminalControlSequence& sequence) {
                return sequence.isCsi('b') ? TerminalSequenceHandling::instead : TerminalSequenceHandling::follow;
            },
            [this](const TerminalControlSequence& sequence) {
                KELVRA_FUZZ_REQUIRE(sequence.count >= 0 && sequence.count <= TerminalControlSequence::maximumParameters,
                    QString::number(sequence.count));
                handled.append(describe(sequence, passed.size()));
            } };
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const QByteArrayView input = fuzz::bytes(data + 1, size - 1);
    Heard whole;
    TerminalControlStringScanner wholeScanner;
    wholeScanner.scan(input, whole.sink());

    Heard pieces;
    TerminalControlStringScanner pieceScanner;
    quint32 cut = data[0] | 1u;
    for (qsizetype at = 0; at < input.size();) {
        cut = cut * 1103515245u + 12345u;
        const qsizetype length = std::min<qsizetype>(input.size() - at, 1 + (cut >> 16) % 17);
        pieceScanner.scan(input.sliced(at, length), pieces.sink());
        at += length;
    }
    KELVRA_FUZZ_REQUIRE(pieces.passed == whole.passed && pieces.sequences == whole.sequences && pieces.handled == whole.handled,
        QStringLiteral("the writes' cuts changed what came out of %1").arg(fuzz::shown(input.toByteArray())));
    KELVRA_FUZZ_REQUIRE(pieceScanner.isHolding() == wholeScanner.isHolding(), fuzz::shown(input.toByteArray()));
    for (qsizetype i = 0; i < whole.sequences.size(); ++i) {
        KELVRA_FUZZ_REQUIRE(input.toByteArray().contains(whole.sequences[i]) && whole.sequences[i].contains(whole.payloads[i]),
            fuzz::shown(input.toByteArray()));
    }
    return 0;
}
