#pragma once
// Saves or shares the log file the data model prepared. "To File" raises showFileExporter:
// a save dialog proposing "logs.txt" copies the prepared file where the user chose, and the
// prepared file goes however the dialog closes. A file prepared without it ("Share") opens
// the share menu: closed without a choice, the file goes; after a choice it must outlive
// the menu (a copied link or the opened program still reads it), so it stays for the share
// folder's start-up clean-up. No other copy is made.

#include <QFileDialog>
#include <QObject>
#include <QPointer>

class QWidget;

namespace kelvra {

class LogDataModel;
class LogViewModel;
class ShareMenu;
class SharingServicePicker;

class LogExportController : public QObject {
    Q_OBJECT

public:
    // `anchor` is where the share menu opens (the page's "Others" button).
    LogExportController(LogViewModel* viewModel, QWidget* host, QWidget* anchor);

    QFileDialog* saveDialog() const { return m_dialog; }
    SharingServicePicker* picker() const { return m_picker; }

Q_SIGNALS:
    void shareMenuShown(kelvra::ShareMenu* menu);

private:
    void fileChanged();
    void exporterChanged();
    void openSaveDialog();
    void saveFinished(int result);
    void openShareMenu();
    void shareMenuOpened(ShareMenu* menu);

    QPointer<LogViewModel> m_viewModel;
    QPointer<LogDataModel> m_dataModel;
    QPointer<QWidget> m_host;
    SharingServicePicker* m_picker;
    QPointer<QFileDialog> m_dialog;
};

} // namespace kelvra
