/*
 * Shows one report file as text, read once and outside the main thread. The first real show event
 * starts readText() in the background; its result returns to setText(), which replaces the
 * progress bar with the text or with "Empty". Failures carry no message of their own: they come
 * back as an empty Text and so look like an empty file.
 */
#include "ApplicationLibrary/tools/ReportFileContentView.h"

#include "ApplicationLibrary/foundation/BackgroundRead.h"
#include "ApplicationLibrary/foundation/FormTextStyle.h"
#include "ApplicationLibrary/foundation/PlainTextView.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "Library/core/RegularFiles.h"
#include "Library/core/Utf8.h"

#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QShowEvent>
#include <QVBoxLayout>

#include <unistd.h>

namespace kelvra {
namespace {

// A cut at maximumBytes may split the last character; its leading bytes are dropped so the
// rest still reads as UTF-8.
QByteArrayView withoutSplitCharacter(QByteArrayView bytes)
{
    // Looks back for the lead byte of the last character, at most three bytes, since a cut
    // four-byte character has at most three left. With E2 82 at the end, 82 is a continuation byte
    // and E2 at back = 2 announces three bytes; 3 > 2, so both go. With C3 A9 the length 2 equals
    // back and everything stays. Three continuation bytes in a row also leave the end alone: they
    // can close a complete four-byte character.
    qsizetype end = bytes.size();
    for (int back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const auto byte = std::uint8_t(bytes[bytes.size() - back]);
        if ((byte & 0xC0) != 0x80) {
            const int length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
            if (length > back) {
                end = bytes.size() - back;
            }
            break;
        }
    }
    return bytes.first(end);
}

} // namespace

ReportFileContentView::ReportFileContentView(const QUrl& fileURL, const QString& displayName, QWidget* parent)
    : QWidget(parent)
    , m_fileURL(fileURL)
{
    setObjectName(QStringLiteral("kelvra.reportFile"));
    setWindowTitle(displayName);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("kelvra.reportFile.progress"));
    // An empty range makes Qt show a busy indicator, as no progress is reported.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedWidth(120);
    m_layout->addWidget(m_progress, 1, Qt::AlignCenter);
}

ReportFileContentView::Text ReportFileContentView::readText(const QString& path)
{
    const QFileInfo info(path);
    const int fd = RegularFiles::openForReading(info.absolutePath(), info.fileName());
    if (fd < 0) {
        return {};
    }
    // One byte over the limit tells a full file from a longer one: 4194304 bytes read is a
    // complete file, 4194305 means there is more. The buffer is uninitialized, so only its first
    // "used" bytes may be looked at.
    QByteArray bytes(maximumBytes + 1, Qt::Uninitialized);
    qsizetype used = 0;
    while (used < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + used, size_t(bytes.size() - used));
        // A signal interrupted the call before it read anything, so the same position is tried
        // again.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // End of file and other errors both end the loop; the bytes gathered so far go on to the
        // checks below.
        if (got <= 0) {
            break;
        }
        used += got;
    }
    ::close(fd);
    const bool truncated = used > maximumBytes;
    QByteArrayView text = QByteArrayView(bytes).first(std::min<qsizetype>(used, maximumBytes));
    // Only our own cut is repaired. A broken character at the end of a file read whole belongs to
    // the file and fails the check below.
    if (truncated) {
        text = withoutSplitCharacter(text);
    }
    // Checked before decoding, because fromUtf8 would put replacement characters in place of
    // invalid bytes instead of failing.
    if (!Utf8::isValid(text)) {
        return {};
    }
    return { QString::fromUtf8(text), truncated };
}

void ReportFileContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, such as restoring a minimized window.
    // m_isLoading stays true until the text arrives, so m_loadStarted is what prevents a second
    // read when the page is hidden and shown meanwhile.
    if (!event->spontaneous() && m_isLoading && !m_loadStarted) {
        m_loadStarted = true;
        // The path is copied into the closure, so the background read uses no member of the
        // widget.
        readInBackground(
            this, [path = m_fileURL.toLocalFile()] { return readText(path); }, [this](Text text) { setText(std::move(text)); });
    }
}

void ReportFileContentView::setText(Text text)
{
    m_text = std::move(text);
    // Deleting the bar also takes it out of the layout, so the widget added next gets the whole
    // page.
    delete m_progress;
    m_progress = nullptr;
    if (m_text.content.isEmpty()) {
        auto* empty = new QLabel(KelvraBundleWords::standard(QStringLiteral("Empty")), this);
        empty->setObjectName(QStringLiteral("kelvra.reportFile.empty"));
        empty->setTextFormat(Qt::PlainText);
        FormTextStyle::makeSecondary(empty);
        m_layout->addWidget(empty, 1, Qt::AlignCenter);
    } else {
        auto* view = new PlainTextView(m_text.content, this);
        view->setObjectName(QStringLiteral("kelvra.reportFile.text"));
        m_layout->addWidget(view, 1);
        if (m_text.truncated) {
            auto* note = new QLabel(KelvraBundleWords::standard(QStringLiteral("The file is longer: only its first 4 MiB are shown.")), this);
            note->setObjectName(QStringLiteral("kelvra.reportFile.truncated"));
            note->setTextFormat(Qt::PlainText);
            note->setWordWrap(true);
            note->setContentsMargins(PlainTextView::inset, 6, PlainTextView::inset, 8);
            note->setFont(FormTextStyle::subheadline());
            FormTextStyle::makeSecondary(note);
            // Added without stretch, so the note keeps its own height and the text view takes the
            // rest.
            m_layout->addWidget(note);
        }
    }
    // The flag changes before the signal, so a listener that asks isLoading() gets the same answer
    // as the signal's argument.
    m_isLoading = false;
    Q_EMIT isLoadingChanged(false);
}

} // namespace kelvra
