#pragma once
// Reads one HTTP/1.1 answer of tailscaled's local API from the bytes of its connection, as
// they come: the status line and headers (at most kMaxHeadBytes), then the body with a
// Content-Length, in chunks (each size line at most kMaxChunkLineBytes, each chunk at most
// kMaxBodyBytes, taken in as it arrives), or until the connection ends.
//
// A plain answer ends in its whole body (at most kMaxBodyBytes) when its status is 2xx, or
// in a failure with the daemon's text otherwise. A stream answer with a 2xx status (the IPN
// bus) yields every line of its body (at most kMaxBodyBytes each) and ends in a failure
// when tailscaled ends it; with another status it ends like a plain one. An answer cut off
// before its announced end is a failure, not a shorter body. After the end (a body or a
// failure) the reader takes nothing more. How the bytes are split never changes what is
// read. Plain value; any thread.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace kelvra {

class ZovavuTailscaleResponseReader {
public:
    static constexpr qsizetype kMaxHeadBytes = 64 * 1024;
    static constexpr qsizetype kMaxBodyBytes = 16 * 1024 * 1024;
    static constexpr qsizetype kMaxChunkLineBytes = 1024;

    enum class Kind { plain, stream };

    struct Failure {
        // The answer's status when it had one, else 0.
        int status = 0;
        QString message;

        bool operator==(const Failure&) const = default;
    };

    // What one call found.
    struct Progress {
        // The head was read in this call: status() now holds the answer's status.
        bool headRead = false;
        // Lines of a stream's body completed in this call, without their line ends; blank
        // lines are left out.
        QList<QByteArray> lines;
        // The whole body of a plain answer with a 2xx status.
        std::optional<QByteArray> body;
        std::optional<Failure> failure;

        bool operator==(const Progress&) const = default;
    };

    explicit ZovavuTailscaleResponseReader(Kind kind);

    // Takes the next bytes of the connection.
    Progress read(QByteArrayView bytes);
    // The connection ended; there are no more bytes.
    Progress end();

    // The answer's status once its head was read, else 0.
    int status() const { return m_status; }
    // A body or a failure was reported.
    bool isDone() const { return m_done; }
    // Bytes held: the unread part of the head or of the chunk framing, and the body (for a
    // stream, its unfinished line).
    qsizetype bufferedBytes() const { return m_buffer.size() + m_body.size(); }

private:
    enum class ChunkState { size, data, dataEnd };

    bool isLineStream() const;
    void readHead(Progress& progress);
    void readBody(Progress& progress);
    void readChunks(Progress& progress);
    void takeBody(QByteArrayView bytes, Progress& progress);
    void complete(Progress& progress);
    void fail(Progress& progress, int status, const QString& message);

    Kind m_kind;
    QByteArray m_buffer;
    QByteArray m_body;
    int m_status = 0;
    bool m_headRead = false;
    bool m_chunked = false;
    ChunkState m_chunkState = ChunkState::size;
    qint64 m_length = -1;
    // Body bytes taken so far (a stream's delivered lines included).
    qint64 m_taken = 0;
    qint64 m_chunkLeft = 0;
    // How far the head and the unfinished line were already searched.
    qsizetype m_headScanned = 0;
    qsizetype m_lineScanned = 0;
    bool m_done = false;
};

} // namespace kelvra
