/*
 * Parses an HTTP answer piece by piece. read() adds bytes to m_buffer, readHead() waits there for
 * the blank line, and readBody() moves the body into m_body through takeBody(), with readChunks()
 * removing the chunk framing first where there is any. takeBody() cuts whole lines out for an
 * accepted stream and otherwise lets the body grow. complete() and fail() end the answer and set
 * m_done, after which read() and end() return an empty Progress. One Progress, passed down by
 * reference, gathers the findings of a call.
 */
#include "Library/engine/ZovavuTailscaleResponseReader.h"

#include "Library/engine/ZovavuTailscaleDaemonJson.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace kelvra {
namespace {

// Fifteen hex digits stay below 2^60, far from any overflow; a longer size is no chunk of ours.
constexpr qsizetype kMaxChunkSizeDigits = 15;

// Reads the hex size and ignores a chunk extension after ';': "1a;x=y" gives 26. No value means a
// malformed line.
std::optional<qint64> chunkSize(const QByteArray& line)
{
    const QByteArray digits = line.left(line.indexOf(';') < 0 ? line.size() : line.indexOf(';')).trimmed();
    // Each character is checked because toLongLong() in base 16 would also accept a sign or a "0x"
    // prefix.
    if (digits.isEmpty() || digits.size() > kMaxChunkSizeDigits
        || !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; })) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 size = digits.toLongLong(&ok, 16);
    return ok ? std::optional(size) : std::nullopt;
}

} // namespace

ZovavuTailscaleResponseReader::ZovavuTailscaleResponseReader(Kind kind) : m_kind(kind) {}

// False until the head is read, as m_status is still 0. A refused stream is gathered like a plain
// body, so that complete() can take the daemon's text from it.
bool ZovavuTailscaleResponseReader::isLineStream() const { return m_kind == Kind::stream && m_status / 100 == 2; }

ZovavuTailscaleResponseReader::Progress ZovavuTailscaleResponseReader::read(QByteArrayView bytes)
{
    Progress progress;
    if (m_done) {
        return progress;
    }
    m_buffer.append(bytes);
    if (!m_headRead) {
        readHead(progress);
    }
    // Runs in the same call as the head, since body bytes may have come with it. An announced
    // length of 0 also completes here, without waiting for more bytes.
    if (m_headRead && !m_done) {
        readBody(progress);
    }
    return progress;
}

ZovavuTailscaleResponseReader::Progress ZovavuTailscaleResponseReader::end()
{
    Progress progress;
    if (m_done) {
        return progress;
    }
    if (!m_headRead) {
        fail(progress, 0, QStringLiteral("tailscaled closed the connection without an answer."));
    } else if (isLineStream() || m_status / 100 != 2) {
        // complete() turns both cases into a failure, so a refusal cut short still yields the text
        // that did arrive.
        complete(progress);
    } else if (m_chunked || (m_length >= 0 && m_taken < m_length)) {
        // A chunked answer still open here never had its zero-size chunk, which would have set
        // m_done.
        fail(progress, 0, QStringLiteral("tailscaled closed the connection in the middle of its answer."));
    } else {
        // With neither chunks nor a length, the closing of the connection is what marks the end of
        // the body.
        complete(progress);
    }
    return progress;
}

void ZovavuTailscaleResponseReader::readHead(Progress& progress)
{
    // Only the new bytes (and the three before them) can finish the blank line.
    const qsizetype end = m_buffer.indexOf("\r\n\r\n", std::max<qsizetype>(0, m_headScanned - 3));
    if (end < 0) {
        m_headScanned = m_buffer.size();
        // Decided only once a blank line could no longer start within the bound, so the
        // verdict is the same however the bytes came.
        if (m_buffer.size() >= kMaxHeadBytes + 4) {
            fail(progress, 0, QStringLiteral("tailscaled sent an answer that is not HTTP."));
        }
        return;
    }
    // One large read can bring the blank line together with a head that is too long, so the bound
    // is checked here as well.
    if (end > kMaxHeadBytes) {
        fail(progress, 0, QStringLiteral("tailscaled sent an answer that is not HTTP."));
        return;
    }
    // Splitting at '\n' leaves a '\r' on the lines, which the trims below remove. value() gives an
    // empty array past the end, so a short status line fails the check instead of reading out of
    // range.
    const QList<QByteArray> lines = m_buffer.left(end).split('\n');
    const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
    bool ok = false;
    m_status = statusLine.value(1).toInt(&ok);
    if (!statusLine.value(0).startsWith("HTTP/1.") || !ok || m_status < 100 || m_status > 599) {
        // status() must stay 0 for an answer without a valid status.
        m_status = 0;
        fail(progress, 0, QStringLiteral("tailscaled sent an answer that is not HTTP."));
        return;
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0) {
            continue;
        }
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        if (name == "content-length") {
            m_length = value.toLongLong(&ok);
            if (!ok || m_length < 0) {
                fail(progress, 0, QStringLiteral("tailscaled sent an answer that is not HTTP."));
                return;
            }
        } else if (name == "transfer-encoding" && value.toLower().contains("chunked")) {
            m_chunked = true;
        }
    }
    m_buffer.remove(0, end + 4);
    m_headRead = true;
    progress.headRead = true;
}

void ZovavuTailscaleResponseReader::readBody(Progress& progress)
{
    // Chunked framing wins when the head also gave a Content-Length; m_length is then not used.
    if (m_chunked) {
        readChunks(progress);
        return;
    }
    // Bytes past the announced length belong to nothing and are dropped.
    const qsizetype wanted = m_length < 0 ? m_buffer.size() : qsizetype(std::min<qint64>(m_buffer.size(), m_length - m_taken));
    // With a length of 10, 6 bytes taken and 9 waiting, 4 are taken here and 5 dropped.
    const QByteArray part = m_buffer.left(wanted);
    m_buffer.clear();
    takeBody(part, progress);
    // takeBody() may already have failed on the size bound, and that failure must not be replaced
    // by a body.
    if (!m_done && m_length >= 0 && m_taken >= m_length) {
        complete(progress);
    }
}

// Goes round size, data and dataEnd until the bytes run out or the answer ends. The state lives in
// members, so a chunk may be split anywhere between reads. "5\r\nhello\r\n0\r\n" yields five
// bytes, passes the line end and completes at the zero size.
void ZovavuTailscaleResponseReader::readChunks(Progress& progress)
{
    while (!m_done) {
        switch (m_chunkState) {
        case ChunkState::size: {
            // The two extra bytes let a size line of exactly kMaxChunkLineBytes be found with its
            // line end; a full window without one means the line is too long.
            const qsizetype lineEnd = m_buffer.left(kMaxChunkLineBytes + 2).indexOf("\r\n");
            if (lineEnd < 0) {
                if (m_buffer.size() >= kMaxChunkLineBytes + 2) {
                    fail(progress, 0, QStringLiteral("tailscaled sent a broken chunk."));
                }
                return;
            }
            const std::optional<qint64> size = chunkSize(m_buffer.left(lineEnd));
            if (!size) {
                fail(progress, 0, QStringLiteral("tailscaled sent a broken chunk."));
                return;
            }
            m_buffer.remove(0, lineEnd + 2);
            if (*size == 0) {
                complete(progress); // trailers, if any, are not read
                return;
            }
            if (*size > kMaxBodyBytes) {
                fail(progress, m_status, QStringLiteral("tailscaled sent a chunk of more than %1 bytes.").arg(kMaxBodyBytes));
                return;
            }
            m_chunkLeft = *size;
            m_chunkState = ChunkState::data;
            break;
        }
        case ChunkState::data: {
            if (m_buffer.isEmpty()) {
                return;
            }
            // Taken as it comes, so the body's bounds hold also for a chunk that never ends.
            const qsizetype taken = qsizetype(std::min<qint64>(m_buffer.size(), m_chunkLeft));
            const QByteArray part = m_buffer.left(taken);
            m_buffer.remove(0, taken);
            m_chunkLeft -= taken;
            if (m_chunkLeft == 0) {
                m_chunkState = ChunkState::dataEnd;
            }
            takeBody(part, progress);
            break;
        }
        case ChunkState::dataEnd:
            if (m_buffer.size() < 2) {
                return;
            }
            if (!m_buffer.startsWith("\r\n")) {
                fail(progress, 0, QStringLiteral("tailscaled sent a broken chunk."));
                return;
            }
            m_buffer.remove(0, 2);
            m_chunkState = ChunkState::size;
            break;
        }
    }
}

void ZovavuTailscaleResponseReader::takeBody(QByteArrayView bytes, Progress& progress)
{
    m_taken += bytes.size();
    m_body.append(bytes);
    if (!isLineStream()) {
        if (m_body.size() > kMaxBodyBytes) {
            fail(progress, m_status, QStringLiteral("tailscaled sent more than %1 bytes.").arg(kMaxBodyBytes));
        }
        return;
    }
    // The first search skips what earlier calls found free of newlines, while the line itself
    // still begins at 0. With "ab" held and "c\nd" arriving, the search starts at 2, yields "abc"
    // and keeps "d" with m_lineScanned at 1.
    qsizetype start = 0;
    for (qsizetype newline = m_body.indexOf('\n', m_lineScanned); newline >= 0; newline = m_body.indexOf('\n', start)) {
        if (newline - start > kMaxBodyBytes) {
            break; // failed below, as when the line had come in pieces
        }
        const QByteArray line = m_body.sliced(start, newline - start).trimmed();
        if (!line.isEmpty()) {
            progress.lines.append(line);
        }
        start = newline + 1;
    }
    m_body.remove(0, start);
    m_lineScanned = m_body.size();
    // Only the unfinished or overlong line is left in m_body here, so the bound is per line and a
    // stream's total has none.
    if (m_body.size() > kMaxBodyBytes) {
        fail(progress, m_status, QStringLiteral("tailscaled sent a line longer than %1 bytes.").arg(kMaxBodyBytes));
    }
}

void ZovavuTailscaleResponseReader::complete(Progress& progress)
{
    if (isLineStream()) {
        fail(progress, m_status, QStringLiteral("tailscaled ended the IPN bus."));
    } else if (m_status / 100 != 2) {
        fail(progress, m_status, ZovavuTailscaleDaemonJson::errorText(m_status, m_body));
    } else {
        m_done = true;
        // The body is handed out and both buffers are left empty, so bufferedBytes() is 0 after
        // the end.
        progress.body = std::exchange(m_body, {});
        m_buffer.clear();
    }
}

// Lines already gathered in progress stay, so the caller gets them along with the failure.
void ZovavuTailscaleResponseReader::fail(Progress& progress, int status, const QString& message)
{
    m_done = true;
    progress.failure = Failure { status, message };
    m_buffer.clear();
    m_body.clear();
}

} // namespace kelvra
