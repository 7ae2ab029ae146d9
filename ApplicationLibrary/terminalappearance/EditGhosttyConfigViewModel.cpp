/*
 * Keeps one scheme's configuration text and moves it between its preference, the editor and files.
 * Typed and imported text both end in `setContent`, which updates the text, signals the change and
 * restarts the delayed store. The initial load bypasses that path and gives way to text set while
 * it was waiting. Coroutines that return to the model after a wait check a weak pointer first,
 * whereas the delayed store needs no model at all.
 */
#include "ApplicationLibrary/terminalappearance/EditGhosttyConfigViewModel.h"

#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "Library/core/BlockingIO.h"
#include "Library/core/CancellableSleep.h"
#include "Library/core/CancelledError.h"
#include "Library/core/DomainError.h"
#include "Library/core/RegularFiles.h"
#include "Library/core/Utf8.h"
#include "Library/storage/TerminalAppearancePreferences.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

#include <cerrno>
#include <cstring>

namespace kelvra {

namespace {

// Load and store both choose their preference here, so the two schemes' texts stay apart.
const Preference<QString>& configKey(TerminalAppearanceScheme scheme)
{
    return scheme == TerminalAppearanceScheme::light ? SharedPreferences::tailscaleSSHGhosttyLightConfig
                                                     : SharedPreferences::tailscaleSSHGhosttyDarkConfig;
}

DomainError editorError(const char* english)
{
    return DomainError(EditGhosttyConfigViewModel::errorDomain, 0, KelvraBundleWords::standard(QString::fromLatin1(english)));
}

// The system's own reason, which has no entry in the word tables.
DomainError configFileUnreadable(const QString& reason) { return DomainError(EditGhosttyConfigViewModel::errorDomain, 0, reason); }

// Holds only copies, so it still stores after the page and its model have gone.
QCoro::Task<void> saveAfterPause(Preference<QString> key, QString text, CancellationToken token,
    EditGhosttyConfigViewModel::Sleep sleep)
{
    try {
        co_await sleep(EditGhosttyConfigViewModel::saveDelay, token);
    } catch (const CancelledError&) {
        // Nothing is lost: `scheduleSave` cancels a wait only to start another with the newer
        // text.
        co_return;
    }
    // A sleep may also end normally although its token was cancelled meanwhile; without this check
    // the older text could be stored over the newer one.
    if (token.isCancelled()) {
        co_return;
    }
    co_await key.setAsync(text);
}

} // namespace

const QString EditGhosttyConfigViewModel::errorDomain = QStringLiteral("EditGhosttyConfigView");
const QString EditGhosttyConfigViewModel::importAction = QStringLiteral("import ghostty configuration");

EditGhosttyConfigViewModel::EditGhosttyConfigViewModel(Scheme scheme, Sleep sleep, QObject* parent)
    : BaseViewModel(parent)
    , m_scheme(scheme)
    , m_sleep(sleep ? std::move(sleep) : Sleep(&sleepFor))
{
    // Loading counts from construction, before `loadContent` is called, and ends there once the
    // stored text has arrived.
    setLoading(true);
}

QCoro::Task<void> EditGhosttyConfigViewModel::loadContent()
{
    QPointer<EditGhosttyConfigViewModel> self(this);
    const QString stored = co_await configKey(m_scheme).getAsync();
    // The model may be destroyed during the wait, so no member may be touched before this check.
    if (!self) {
        co_return;
    }
    // A file dropped while the stored text was still on its way is the newer text: it is
    // already on its way to the store, and the stored one must not hide it.
    if (!m_changed) {
        // Assigned directly rather than through `setContent`, which would mark the text as changed
        // and write it straight back to the store.
        m_content = stored;
        Q_EMIT contentChanged();
    }
    setLoading(false);
    // Sent after the content is in place, because the page fills its new editor from `content()`
    // in response.
    Q_EMIT loaded();
}

void EditGhosttyConfigViewModel::setContent(const QString& text)
{
    // Text equal to the current one neither signals nor stores, which also stops the echo when an
    // editor reports back text it was just given.
    if (text == m_content) {
        return;
    }
    m_content = text;
    m_changed = true;
    Q_EMIT contentChanged();
    scheduleSave(text);
}

void EditGhosttyConfigViewModel::scheduleSave(const QString& text)
{
    // Each change restarts the pause. With changes at 0, 100 and 250 ms, the first two waits are
    // cancelled and only the third text is stored, at about 550 ms. The fresh token is needed
    // because the cancelled one would stop the new wait too.
    m_pendingSave.cancel();
    m_pendingSave = CancellationToken();
    [[maybe_unused]] auto task = saveAfterPause(configKey(m_scheme), text, m_pendingSave, m_sleep);
}

QCoro::Task<void> EditGhosttyConfigViewModel::importFile(QString path)
{
    QPointer<EditGhosttyConfigViewModel> self(this);
    co_await runWithAlert(
        [self, path]() -> QCoro::Task<void> {
            const QByteArray bytes = co_await BlockingIO::run([path] { return readSelectedFile(path); });
            // If the model went away during the read, the bytes are dropped.
            if (self) {
                self->applyFileData(bytes);
            }
        },
        importAction);
}

bool EditGhosttyConfigViewModel::handleDrop(const QMimeData& data)
{
    if (data.hasUrls() && !data.urls().isEmpty()) {
        // Further URLs are ignored. A first URL that is not a local file ends in an alert, without
        // falling back to the drop's other formats.
        const QUrl url = data.urls().constFirst();
        if (!url.isLocalFile()) {
            presentError(editorError("Failed to read dropped file"), importAction);
            return true;
        }
        [[maybe_unused]] auto task = importFile(url.toLocalFile());
        return true;
    }
    const QStringList formats = data.formats();
    if (formats.isEmpty()) {
        return false;
    }
    try {
        // This path runs outside `runWithAlert`, so errors are caught here and shown under the
        // same action.
        applyFileData(data.data(formats.constFirst()));
    } catch (const std::exception& error) {
        presentError(error, importAction);
    }
    return true;
}

QByteArray EditGhosttyConfigViewModel::readSelectedFile(const QString& path)
{
    const QFileInfo info(path);
    // A missing path passes this check and the size check, as its size is 0, and then fails at the
    // open with the system's reason.
    if (info.exists() && !info.isReadable()) {
        throw editorError("Missing access to selected file");
    }
    if (info.size() > maximumFileSize) {
        throw editorError("File is too large");
    }
    // Only a regular file: a pipe would hold the read open for as long as nobody writes.
    QFile file;
    if (!RegularFiles::openRegularFile(file, path)) {
        // `errno` must be read directly after the failed open, since a later call may overwrite
        // it.
        if (errno == EACCES || errno == EPERM) {
            throw editorError("Missing access to selected file");
        }
        throw configFileUnreadable(QString::fromLocal8Bit(std::strerror(errno)));
    }
    // One byte beyond the limit tells a file that grew since it was measured.
    QByteArray bytes = file.read(maximumFileSize + 1);
    if (file.error() != QFileDevice::NoError) {
        throw configFileUnreadable(file.errorString());
    }
    // The limit is 262144 bytes and the read asks for 262145: a file of exactly the limit passes,
    // while a longer one yields the extra byte and is refused.
    if (bytes.size() > maximumFileSize) {
        throw editorError("File is too large");
    }
    return bytes;
}

void EditGhosttyConfigViewModel::applyFileData(const QByteArray& bytes)
{
    // Dropped data arrives here without passing `readSelectedFile`, so the limit is checked again.
    if (bytes.size() > maximumFileSize) {
        throw editorError("File is too large");
    }
    // Checked before decoding, because `fromUtf8` would silently put replacement characters in
    // place of bad bytes. Both checks throw before `setContent`, leaving the current text
    // untouched.
    if (!Utf8::isValid(bytes)) {
        throw editorError("File is not valid UTF-8 text");
    }
    setContent(QString::fromUtf8(bytes));
}

} // namespace kelvra
