#pragma once
// The desktop's stand-in for a sharing picker: a menu that offers one file to the rest of
// the desktop. "Copy" puts the file on the clipboard (as a file for file managers and as its
// path for text fields), "Show in file manager" asks the desktop's file manager to show it
// (org.freedesktop.FileManager1.ShowItems, else the folder is opened), "Open with default
// application" opens it as the desktop would.

#include <QMenu>
#include <QUrl>

namespace kelvra {

class ShareMenu : public QMenu {
    Q_OBJECT

public:
    ShareMenu(const QUrl& file, QWidget* parent = nullptr);

    QUrl file() const { return m_file; }

    static void copy(const QUrl& file);
    // Shows `file` selected in its folder in the desktop's file manager; without one on the
    // session bus, opens the folder itself. False when neither can be asked.
    static bool showInFileManager(const QUrl& file);
    // Opens `folder` itself in the desktop's file manager (ShowFolders), else opens it as
    // the desktop would. False when neither can be asked.
    static bool showFolderInFileManager(const QUrl& folder);
    static void openWithDefaultApplication(const QUrl& file);

private:
    QUrl m_file;
};

} // namespace kelvra
