#pragma once
// The page of one report file as text. The file is read off the main thread when the page
// first comes on screen: at most maximumBytes of it (a note below the text says when the file
// is longer), never through a link, and as UTF-8; a missing, unreadable, empty or non-UTF-8
// file shows "Empty". The navigation title is the file's name, as it is.

#include <QCoroTask>
#include <QPointer>
#include <QUrl>
#include <QWidget>

class QLabel;
class QProgressBar;
class QVBoxLayout;

namespace kelvra {

class ReportFileContentView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)

public:
    static constexpr qint64 maximumBytes = 4 * 1024 * 1024;

    struct Text {
        QString content;
        // The file holds more than was read.
        bool truncated = false;

        bool operator==(const Text&) const = default;
    };

    ReportFileContentView(const QUrl& fileURL, const QString& displayName, QWidget* parent = nullptr);

    bool isLoading() const { return m_isLoading; }
    const QString& content() const { return m_text.content; }
    bool truncated() const { return m_text.truncated; }

    // Reads the file as the page shows it (blocking).
    static Text readText(const QString& path);

Q_SIGNALS:
    void isLoadingChanged(bool isLoading);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setText(Text text);

    QUrl m_fileURL;
    Text m_text;
    bool m_isLoading = true;
    bool m_loadStarted = false;
    QVBoxLayout* m_layout = nullptr;
    QProgressBar* m_progress = nullptr;
};

} // namespace kelvra
