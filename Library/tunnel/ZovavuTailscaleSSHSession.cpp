/*
 * Turns keystrokes, window sizes and the end of an SSH session into posts on the base class's
 * socket, and does nothing once that socket has been released.
 */
#include "Library/tunnel/ZovavuTailscaleSSHSession.h"

#include "Library/tunnel/TailscaleSSHCodec.h"
#include "Library/tunnel/TunnelSocket.h"

namespace kelvra {

void ZovavuTailscaleSSHSession::sendInput(const QByteArray& bytes)
{
    if (socket() && !bytes.isEmpty()) {
        socket()->post(TailscaleSSHCodec::inputMethod, TailscaleSSHCodec::bytesData(bytes));
    }
}

void ZovavuTailscaleSSHSession::sendResize(qint32 columns, qint32 rows, qint32 widthPixels, qint32 heightPixels)
{
    if (socket()) {
        socket()->post(TailscaleSSHCodec::resizeMethod, TailscaleSSHCodec::encode({ columns, rows, widthPixels, heightPixels }));
    }
}

void ZovavuTailscaleSSHSession::close()
{
    // Posted first because the base close() releases the socket. Destruction runs only the base
    // close(), so this message needs an explicit call.
    if (socket()) {
        socket()->post(TailscaleSSHCodec::closeMethod, {});
    }
    ZovavuTestSession::close();
}

} // namespace kelvra
