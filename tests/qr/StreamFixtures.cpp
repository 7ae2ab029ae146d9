/*
 * Makes test payloads of an exact size, either random bytes or numbered JSON lines that compress
 * well. The contents differ from run to run, so tests compare against the payload they made and
 * not against fixed bytes.
 */
#include "tests/qr/StreamFixtures.h"

#include <QRandomGenerator>

namespace kelvra::test {

QByteArray makePayload(qsizetype size, PayloadKind kind)
{
    QByteArray payload;
    // The text loop overshoots by less than one line, which the extra 128 bytes hold without
    // another allocation before the cut.
    payload.reserve(size + 128);
    if (kind == PayloadKind::random) {
        payload.resize(size);
        for (char& c : payload) {
            c = char(QRandomGenerator::global()->bounded(256));
        }
        return payload;
    }
    quint32 line = 0;
    while (payload.size() < size) {
        payload += "{\"type\":\"vless\",\"tag\":\"proxy-" + QByteArray::number(line) + "\",\"server\":\"198.51.100."
            + QByteArray::number(QRandomGenerator::global()->bounded(256)) + "\",\"server_port\":"
            + QByteArray::number(QRandomGenerator::global()->bounded(1, 65536)) + "},\n";
        ++line;
    }
    // Cuts the last line wherever the size falls, so the text need not end in a complete JSON
    // object.
    payload.truncate(size);
    return payload;
}

} // namespace kelvra::test
