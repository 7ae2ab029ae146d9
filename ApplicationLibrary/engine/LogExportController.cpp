/*
 * Turns two states of the data model, the prepared file's URL and the exporter flag, into either a
 * save dialog or a share menu. Both change signals arrive queued, so the slots decide on what the
 * model holds once the current turn is over. Both paths end by clearing the URL, which raises the
 * signal once more and is then ignored because the URL is empty. Model, view model and dialog are
 * held as QPointers, since they can vanish between two steps.
 */
#include "ApplicationLibrary/engine/LogExportController.h"

#include "ApplicationLibrary/engine/LogDataModel.h"
#include "ApplicationLibrary/engine/LogViewModel.h"
#include "ApplicationLibrary/foundation/ShareMenu.h"
#include "ApplicationLibrary/foundation/SharingServicePicker.h"
#include "Library/core/DomainError.h"

#include <QFile>
#include <QFileDialog>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace kelvra {

namespace {

const QString proposedName = QStringLiteral("logs.txt");

} // namespace

// Neither viewModel nor anchor may be null, as both are dereferenced here; host becomes the parent
// and ends this object's life with its own.
LogExportController::LogExportController(LogViewModel* viewModel, QWidget* host, QWidget* anchor)
    : QObject(host)
    , m_viewModel(viewModel)
    , m_dataModel(viewModel->dataModel())
    , m_host(host)
    , m_picker(new SharingServicePicker(anchor))
{
    m_picker->setObjectName(QStringLiteral("kelvra.logs.sharePicker"));
    m_picker->setGeometry(anchor->rect());
    connect(m_picker, &SharingServicePicker::menuShown, this, &LogExportController::shareMenuOpened);
    // Queued: "To File" publishes the file before it raises showFileExporter, and the file
    // alone must not open the share menu.
    connect(m_dataModel, &LogDataModel::logFileURLChanged, this, &LogExportController::fileChanged, Qt::QueuedConnection);
    connect(m_dataModel, &LogDataModel::showFileExporterChanged, this, &LogExportController::exporterChanged,
            Qt::QueuedConnection);
}

void LogExportController::fileChanged()
{
    // Clearing the URL also lands here, so an empty one must open nothing; a raised exporter flag
    // leaves the file to exporterChanged.
    if (m_dataModel && !m_dataModel->logFileURL().isEmpty() && !m_dataModel->showFileExporter()) {
        openShareMenu();
    }
}

void LogExportController::exporterChanged()
{
    // The signal also comes when the flag drops, and an open dialog must not get a second one
    // beside it.
    if (m_dataModel && m_dataModel->showFileExporter() && !m_dialog) {
        openSaveDialog();
    }
}

void LogExportController::openSaveDialog()
{
    // Without a prepared file there is nothing to copy, so the request is withdrawn instead of
    // staying raised.
    if (m_dataModel->logFileURL().isEmpty()) {
        m_dataModel->setShowFileExporter(false);
        return;
    }
    auto* dialog = new QFileDialog(m_host);
    dialog->setObjectName(QStringLiteral("kelvra.logs.saveDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setMimeTypeFilters({QStringLiteral("text/plain")});
    dialog->selectFile(proposedName);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::finished, this, &LogExportController::saveFinished);
    m_dialog = dialog;
    // open() returns at once; the outcome arrives only through finished, in saveFinished.
    dialog->open();
}

void LogExportController::saveFinished(int result)
{
    // Cancelling leaves the destination empty, which skips the copy but not the clean-up below.
    const QString destination =
        (result == QDialog::Accepted && m_dialog && !m_dialog->selectedFiles().isEmpty()) ? m_dialog->selectedFiles().constFirst()
                                                                                             : QString();
    // The closed dialog deletes itself later; the next "To File" opens a new one.
    m_dialog = nullptr;
    if (!m_dataModel) {
        return;
    }
    const QString source = m_dataModel->logFileURL().toLocalFile();
    // Held back until the model is reset, so the error is presented last.
    std::optional<QString> failure;
    if (!destination.isEmpty()) {
        // The dialog asked before it let an existing file be replaced.
        QFile::remove(destination);
        QFile file(source);
        if (!file.copy(destination)) {
            failure = file.errorString();
        }
    }
    m_dataModel->removeLogFile();
    m_dataModel->setLogFileURL(QUrl());
    m_dataModel->setShowFileExporter(false);
    if (failure && m_viewModel) {
        m_viewModel->presentError(DomainError(QStringLiteral("LogExportController"), 0, *failure),
                                  QStringLiteral("export log file"));
    }
}

void LogExportController::openShareMenu()
{
    m_picker->setItem(m_dataModel->logFileURL());
    m_picker->setPresented(true);
}

void LogExportController::shareMenuOpened(ShareMenu* menu)
{
    // Both lambdas outlive this function, so they share the flag by pointer; each opened menu gets
    // its own.
    auto chosen = std::make_shared<bool>(false);
    connect(menu, &QMenu::triggered, this, [chosen] { *chosen = true; });
    QPointer<LogDataModel> model = m_dataModel;
    // A chosen entry fires after the menu hid, in the same turn; wait one turn to know.
    connect(menu, &QMenu::aboutToHide, this, [this, chosen, model] {
        QTimer::singleShot(0, this, [chosen, model] {
            if (!model) {
                return;
            }
            if (!*chosen) {
                model->removeLogFile();
            }
            model->setLogFileURL(QUrl());
        });
    });
    Q_EMIT shareMenuShown(menu);
}

} // namespace kelvra
