/*
 * Gathers the bytes meant for the program behind a terminal and passes them to a receive callback
 * or to a shell on a pseudo terminal, depending on the backend. Answers from libvterm and bytes
 * given to append share one pending buffer, which keeps their order until flush sends them.
 */
#include "GhosttyTerminal/TerminalHostOutput.h"

#include "GhosttyTerminal/TerminalPseudoTerminal.h"

#include <QFile>

namespace kelvra {

TerminalHostOutput::TerminalHostOutput(const TerminalKitSurfaceConfig& config)
    : m_inMemory(config.backend == TerminalKitCode::backendInMemory)
    , m_receiveUserdata(config.receive_userdata)
    , m_receiveBuffer(config.receive_buffer)
    , m_receiveResize(config.receive_resize)
{
}

TerminalHostOutput::~TerminalHostOutput()
{
    stop();
}

void TerminalHostOutput::attach(VTerm* vterm)
{
    // The captureless lambda serves as a C callback and gets this object back through user, so the
    // object must outlive the last output of vterm.
    vterm_output_set_callback(
        vterm,
        [](const char* bytes, size_t length, void* user) { static_cast<TerminalHostOutput*>(user)->vtermOutput(bytes, length); },
        this);
}

// A capture diverts only these bytes; append still adds to the pending buffer.
void TerminalHostOutput::vtermOutput(const char* bytes, size_t length)
{
    (m_capture ? *m_capture : m_pending).append(bytes, qsizetype(length));
}

void TerminalHostOutput::startShell(const TerminalKitSurfaceConfig& config, int columns, int rows,
    std::function<void(QByteArrayView)> onOutput, std::function<void()> onEnded)
{
    const QString directory = config.working_directory ? QFile::decodeName(config.working_directory) : QString();
    QStringList environment;
    for (size_t i = 0; config.env_vars && i < config.env_var_count; ++i) {
        environment.append(
            QString::fromUtf8(config.env_vars[i].key) + QLatin1Char('=') + QString::fromUtf8(config.env_vars[i].value));
    }
    TerminalPseudoTerminal::Launch launch = TerminalPseudoTerminal::shellLaunch(
        config.command ? QString::fromUtf8(config.command) : QString(), environment, directory);
    launch.columns = quint16(columns);
    launch.rows = quint16(rows);
    m_shell = std::make_unique<TerminalPseudoTerminal>();
    // Both handlers are in place before start, so early output cannot find them missing.
    m_shell->onOutput = std::move(onOutput);
    m_shell->onExit = [onEnded = std::move(onEnded)](int) { onEnded(); };
    if (!m_shell->start(launch)) {
        // With no shell to read it, later input is discarded by flush.
        m_inputStopped = true;
        m_shell.reset();
    } else if (config.initial_input) {
        // Only queued here; it goes out with the next flush.
        m_pending.append(config.initial_input);
    }
}

void TerminalHostOutput::append(QByteArrayView bytes)
{
    m_pending.append(bytes.data(), bytes.size());
}

QByteArray TerminalHostOutput::capture(const std::function<void()>& produce)
{
    QByteArray captured;
    // Captures must not nest: the inner one would reset the pointer, and the rest of the outer
    // output would go to the pending buffer.
    m_capture = &captured;
    produce();
    m_capture = nullptr;
    return captured;
}

bool TerminalHostOutput::flush()
{
    if (m_pending.isEmpty()) {
        return false;
    }
    if (m_inMemory) {
        // Emptied before the call, so bytes appended during the callback start a new buffer for
        // the next flush.
        const QByteArray bytes = std::exchange(m_pending, {});
        if (m_receiveBuffer && !m_inputStopped) {
            m_receiveBuffer(m_receiveUserdata, reinterpret_cast<const quint8*>(bytes.constData()), size_t(bytes.size()));
        }
        return false;
    }
    if (!m_shell || m_inputStopped) {
        // Dropped, or they would pile up with nobody to take them.
        m_pending.clear();
        return false;
    }
    // The shell may take only a part: with 10 bytes pending and 4 written, 6 stay and the answer
    // is true.
    const qsizetype written = m_shell->write(m_pending);
    m_pending.remove(0, written);
    // The terminal is full; what is left goes at the next tick.
    return !m_pending.isEmpty();
}

void TerminalHostOutput::resized(bool gridChanged, quint16 columns, quint16 rows, quint32 widthPixels, quint32 heightPixels)
{
    // The shell hears of grid changes only, while the in-memory receiver is told at each call,
    // even when just the pixel size differs.
    if (gridChanged && m_shell) {
        m_shell->resize(columns, rows, widthPixels, heightPixels);
    }
    if (m_inMemory && m_receiveResize) {
        m_receiveResize(m_receiveUserdata, columns, rows, widthPixels, heightPixels);
    }
}

void TerminalHostOutput::stop()
{
    // The shell object is kept, so the destructor stops it again after an explicit stop.
    if (m_shell) {
        m_shell->stop();
    }
}

} // namespace kelvra
