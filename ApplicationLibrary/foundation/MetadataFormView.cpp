/*
 * Shows the key and value pairs of a metadata file. Each non-spontaneous show event starts a
 * background read of the file, whose bytes are size-checked, decoded and parsed cluster by cluster
 * into entries. setEntries then stores the result, and refresh rebuilds the form from m_isLoading
 * and m_entries. The parser is static and touches no widget, so it can run away from the main
 * thread.
 */
#include "ApplicationLibrary/foundation/MetadataFormView.h"

#include "ApplicationLibrary/foundation/BackgroundRead.h"
#include "ApplicationLibrary/foundation/FormRows.h"
#include "ApplicationLibrary/foundation/FormSection.h"
#include "ApplicationLibrary/foundation/FormTextStyle.h"
#include "ApplicationLibrary/foundation/GroupedForm.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "Library/core/RegularFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QShowEvent>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

namespace kelvra {

namespace {

// Walks a text one grapheme cluster at a time.
class ClusterReader {
public:
    // Keeps a reference to the text, and current() returns a view into it, so the string must
    // outlive the reader.
    explicit ClusterReader(const QString& text)
        : m_text(text)
        , m_finder(QTextBoundaryFinder::Grapheme, text)
    {
        findEnd();
    }

    bool atEnd() const { return m_start >= m_text.size(); }
    QStringView current() const { return QStringView(m_text).mid(m_start, m_end - m_start); }
    void next()
    {
        m_start = m_end;
        findEnd();
    }

    // The length test comes first: at the end the cluster is empty, so no character is read. A
    // quote followed by a combining accent is a cluster of two and does not count as a quote.
    bool currentIs(char16_t c) const { return m_end - m_start == 1 && m_text.at(m_start) == QChar(c); }
    // A cluster counts as whitespace when its first character does (so "\r\n" does).
    bool currentIsWhitespace() const { return !atEnd() && m_text.at(m_start).isSpace(); }

    void skipWhitespace()
    {
        while (currentIsWhitespace()) {
            next();
        }
    }

    // Skips whitespace and takes `c` when it comes next.
    bool take(char16_t c)
    {
        skipWhitespace();
        if (atEnd() || !currentIs(c)) {
            return false;
        }
        next();
        return true;
    }

private:
    void findEnd()
    {
        if (atEnd()) {
            m_end = m_start;
            return;
        }
        const qsizetype boundary = m_finder.toNextBoundary();
        // A negative boundary means the finder has no more; taking the rest of the text lets
        // next() still reach the end.
        m_end = boundary < 0 ? m_text.size() : boundary;
    }

    const QString& m_text;
    QTextBoundaryFinder m_finder;
    qsizetype m_start = 0;
    qsizetype m_end = 0;
};

// Gives nothing only when no opening quote comes next. Whitespace is skipped before that quote but
// kept inside the string.
std::optional<QString> readString(ClusterReader& reader)
{
    if (!reader.take(u'"')) {
        return std::nullopt;
    }
    QString content;
    while (!reader.atEnd()) {
        if (reader.currentIs(u'"')) {
            reader.next();
            return content;
        }
        // Stepping over the backslash lets the append below take the next cluster unexamined, so
        // an escaped quote does not close the string.
        if (reader.currentIs(u'\\')) {
            reader.next();
            if (reader.atEnd()) {
                break;
            }
        }
        content.append(reader.current());
        reader.next();
    }
    return content;
}

// For {"a":"1","b":"","c":2} this returns only a=1: b is dropped for its empty value, and c ends
// the loop because 2 is not a string.
QList<MetadataEntry> readPairs(ClusterReader& reader)
{
    QList<MetadataEntry> entries;
    while (true) {
        std::optional<QString> key = readString(reader);
        if (!key || !reader.take(u':')) {
            break;
        }
        std::optional<QString> value = readString(reader);
        if (!value) {
            break;
        }
        if (!value->isEmpty()) {
            entries.append({std::move(*key), std::move(*value)});
        }
        if (!reader.take(u',')) {
            break;
        }
    }
    return entries;
}

} // namespace

std::optional<QList<MetadataEntry>> MetadataFormView::parseMetadataEntries(QByteArrayView bytes)
{
    // Stateless makes a sequence cut off at the end count as an error instead of being held for a
    // next call. Decoding happens on conversion to QString, so hasError() is meaningful only after
    // that line.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    ClusterReader reader(text);
    if (!reader.take(u'{')) {
        return std::nullopt;
    }
    return readPairs(reader);
}

QList<MetadataEntry> MetadataFormView::readMetadataFile(const QString& path)
{
    // Only a regular file: a pipe or device would block the read or never end.
    QFile file;
    if (!RegularFiles::openRegularFile(file, path)) {
        return {};
    }
    // Asking for one byte beyond the limit tells a file of exactly 1048576 bytes, which is
    // accepted, from a larger one, without reading all of it.
    const QByteArray bytes = file.read(maximumFileSize + 1);
    if (bytes.size() > maximumFileSize || file.error() != QFileDevice::NoError) {
        return {};
    }
    return parseMetadataEntries(bytes).value_or(QList<MetadataEntry>());
}

MetadataFormView::MetadataFormView(const QUrl& url, const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_url(url)
    , m_title(title)
{
    setObjectName(QStringLiteral("kelvra.metadata"));
    setWindowTitle(title);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_form = groupedForm();
    m_form->setObjectName(QStringLiteral("kelvra.metadata.form"));
    // Form, progress bar and label share one grid cell; refresh() decides which of the latter two
    // is visible.
    layout->addWidget(m_form, 0, 0);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("kelvra.metadata.progress"));
    // An equal minimum and maximum of 0 makes Qt show a busy indicator without a percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedWidth(120);
    layout->addWidget(m_progress, 0, 0, Qt::AlignCenter);
    m_empty = new QLabel(KelvraBundleWords::standard(QStringLiteral("Empty")), this);
    m_empty->setObjectName(QStringLiteral("kelvra.metadata.empty"));
    m_empty->setTextFormat(Qt::PlainText);
    FormTextStyle::makeSecondary(m_empty);
    layout->addWidget(m_empty, 0, 0, Qt::AlignCenter);
    refresh();
}

void MetadataFormView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each time the page comes on screen; a window merely coming back is no new visit.
    if (!event->spontaneous()) {
        // The work captures a copy of the path and not the widget. A URL that is not a local file
        // gives an empty path and so no entries.
        readInBackground(
            this, [path = m_url.toLocalFile()] { return path.isEmpty() ? QList<MetadataEntry>() : readMetadataFile(path); },
            [this](QList<MetadataEntry> entries) { setEntries(std::move(entries)); });
    }
}

void MetadataFormView::setEntries(QList<MetadataEntry> entries)
{
    // Only the first result ends the loading state; on later visits the old rows stay until the
    // new entries arrive. Both signals follow refresh(), so their receivers see the new state.
    const bool wasLoading = m_isLoading;
    m_entries = std::move(entries);
    m_isLoading = false;
    refresh();
    Q_EMIT entriesChanged();
    if (wasLoading) {
        Q_EMIT isLoadingChanged(false);
    }
}

void MetadataFormView::refresh()
{
    m_form->clear();
    if (!m_isLoading && !m_entries.isEmpty()) {
        auto* section = new FormSection;
        section->setObjectName(QStringLiteral("kelvra.metadata.section"));
        for (const MetadataEntry& entry : std::as_const(m_entries)) {
            QWidget* row = selectableValueRow(entry.key, entry.value);
            row->setObjectName(QStringLiteral("kelvra.metadata.row"));
            section->addRow(row);
        }
        m_form->add(section);
    }
    m_progress->setVisible(m_isLoading);
    m_empty->setVisible(!m_isLoading && m_entries.isEmpty());
}

} // namespace kelvra
