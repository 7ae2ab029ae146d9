// tailscaled's HTTP framing as the daemon client reads it (ZovavuTailscaleResponseReader):
// the status line, the headers, bodies by length, in chunks or to the end, and the lines of
// the IPN bus. Any bytes read the same however they are cut into pieces; what the reader
// holds, a body and every line stay within their bounds; after its end it takes nothing.
//
// Input: the first byte chooses the answer's kind (bit 0: a stream), whether the rest is an
// answer as it comes off the socket (bit 1 clear) or a body that is framed here in chunks
// whose sizes the following bytes choose (bit 1 set, so the chunk reader is reached
// without the fuzzer having to find hex sizes), and the size of the pieces (bits 2-7).

#include "Library/engine/ZovavuTailscaleResponseReader.h"
#include "fuzz/FuzzSupport.h"

using namespace kelvra;
using Reader = ZovavuTailscaleResponseReader;

namespace {

constexpr qsizetype kMostHeld = Reader::kMaxHeadBytes + 4 + Reader::kMaxBodyBytes + Reader::kMaxChunkLineBytes + 2;

// Everything a reader reports over the whole answer fed in pieces of `piece` bytes, then
// its end, checking the bounds after every step.
Reader::Progress readWhole(Reader::Kind kind, const QByteArray& answer, qsizetype piece, const QString& detail)
{
    Reader reader(kind);
    Reader::Progress whole;
    const auto take = [&](const Reader::Progress& step) {
        KELVRA_FUZZ_REQUIRE(!(whole.body || whole.failure) || step == Reader::Progress {}, detail);
        KELVRA_FUZZ_REQUIRE(!(step.body && step.failure), detail);
        KELVRA_FUZZ_REQUIRE(!step.body || step.body->size() <= Reader::kMaxBodyBytes, detail);
        KELVRA_FUZZ_REQUIRE(reader.isDone() || reader.bufferedBytes() <= kMostHeld, detail);
        for (const QByteArray& line : step.lines) {
            KELVRA_FUZZ_REQUIRE(!line.isEmpty() && line.size() <= Reader::kMaxBodyBytes && !line.contains('\n') && line == line.trimmed(), detail);
        }
        whole.headRead |= step.headRead;
        whole.lines += step.lines;
        if (step.body) {
            whole.body = step.body;
        }
        if (step.failure) {
            whole.failure = step.failure;
        }
    };
    for (qsizetype at = 0; at < answer.size(); at += piece) {
        take(reader.read(QByteArrayView(answer).sliced(at, std::min(piece, answer.size() - at))));
    }
    take(reader.end());
    KELVRA_FUZZ_REQUIRE(reader.isDone() && (whole.body || whole.failure), detail);
    take(reader.read("after the end"));
    return whole;
}

// `body` in chunks whose sizes `sizes` chooses (1 to 64 bytes each), ended by the zero chunk.
QByteArray chunked(const QByteArray& body, QByteArrayView sizes)
{
    QByteArray answer = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    qsizetype at = 0;
    for (qsizetype i = 0; at < body.size(); ++i) {
        const qsizetype size = std::min<qsizetype>(body.size() - at, sizes.isEmpty() ? 16 : 1 + quint8(sizes[i % sizes.size()]) % 64);
        answer += QByteArray::number(size, 16) + (i % 3 == 0 ? ";ext=1" : "") + "\r\n" + body.mid(at, size) + "\r\n";
        at += size;
    }
    return answer + "0\r\n\r\n";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const auto choice = quint8(data[0]);
    const Reader::Kind kind = (choice & 1) != 0 ? Reader::Kind::stream : Reader::Kind::plain;
    const qsizetype piece = 1 + (choice >> 2);
    QByteArray answer = fuzz::bytes(data + 1, size - 1).toByteArray();
    std::optional<QByteArray> framedBody;
    if ((choice & 2) != 0) {
        const qsizetype half = answer.size() / 2;
        framedBody = answer.left(half);
        answer = chunked(*framedBody, QByteArrayView(answer).sliced(half));
    }
    const QString detail = fuzz::shown(QByteArray(1, char(choice)) + answer);

    const Reader::Progress atOnce = readWhole(kind, answer, std::max<qsizetype>(answer.size(), 1), detail);
    const Reader::Progress inPieces = readWhole(kind, answer, piece, detail);
    KELVRA_FUZZ_REQUIRE(atOnce == inPieces, detail);

    if (framedBody) {
        // A body framed in chunks reads back as itself, or as its lines on the IPN bus.
        if (kind == Reader::Kind::plain) {
            KELVRA_FUZZ_REQUIRE(atOnce.body == framedBody, detail);
        } else {
            QList<QByteArray> lines;
            const QList<QByteArray> parts = framedBody->split('\n');
            for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
                if (!parts[i].trimmed().isEmpty()) {
                    lines.append(parts[i].trimmed());
                }
            }
            KELVRA_FUZZ_REQUIRE(atOnce.lines == lines && atOnce.failure && atOnce.failure->status == 200, detail);
        }
    }
    return 0;
}
