#pragma once
// The page of a crash or memory report's metadata file: a small flat list of quoted keys
// and quoted values, shaped like a JSON object and read with a reader of its own (the
// grammar is documented at parseMetadataEntries). Every pair becomes a row of the key
// (looked up in the standard word tables) and its selectable value, all plain text. While
// the file is first read the page shows a progress indicator, and "Empty" when it holds
// nothing usable. The navigation title is the given title, as it is.

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <optional>

class QLabel;
class QProgressBar;

namespace kelvra {

class GroupedForm;

struct MetadataEntry {
    QString key;
    QString value;

    bool operator==(const MetadataEntry&) const = default;
};

class MetadataFormView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)

public:
    // Larger files are not read: they show "Empty".
    static constexpr qint64 maximumFileSize = 1024 * 1024;

    MetadataFormView(const QUrl& url, const QString& title, QWidget* parent = nullptr);

    QUrl url() const { return m_url; }
    QString title() const { return m_title; }
    const QList<MetadataEntry>& entries() const { return m_entries; }
    bool isLoading() const { return m_isLoading; }

    // The pairs of a metadata file, or nothing when the bytes are not such a file at all:
    // - the bytes must be UTF-8; reading goes by user-perceived characters (grapheme
    //   clusters), and Unicode whitespace (line breaks included) before any token is skipped;
    // - the text must begin with "{"; then pairs follow: a string key, ":", a string value,
    //   and "," before the next pair. The first token that does not fit ends the list with
    //   the pairs so far (numbers, true, false, null, arrays and objects do not fit); the
    //   closing "}" is never required, and nothing after the end is looked at;
    // - a pair with an empty value is left out; keys may be empty and may repeat;
    // - a string is a double quote and its content up to the next unescaped double quote, or
    //   to the end of the text; a backslash drops itself and takes the next character as it
    //   is ("\n" gives the letter n), and a backslash at the very end is dropped.
    static std::optional<QList<MetadataEntry>> parseMetadataEntries(QByteArrayView bytes);

    // Reads and parses the file at `path` (blocking); any failure, and a file that is not a
    // regular file or is larger than maximumFileSize, gives no pairs.
    static QList<MetadataEntry> readMetadataFile(const QString& path);

Q_SIGNALS:
    void isLoadingChanged(bool isLoading);
    void entriesChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setEntries(QList<MetadataEntry> entries);
    void refresh();

    QUrl m_url;
    QString m_title;
    QList<MetadataEntry> m_entries;
    bool m_isLoading = true;
    GroupedForm* m_form = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_empty = nullptr;
};

} // namespace kelvra
