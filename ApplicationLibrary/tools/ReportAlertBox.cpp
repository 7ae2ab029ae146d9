/*
 * Keeps a host's current alert box findable by giving it a fixed object name, through which show()
 * discovers and replaces a box that is still open.
 */
#include "ApplicationLibrary/tools/ReportAlertBox.h"

#include "ApplicationLibrary/localization/KelvraBundleWords.h"

namespace kelvra::ReportAlertBox {

QMessageBox* openBox(QWidget* host)
{
    return host ? host->findChild<QMessageBox*>(QStringLiteral("kelvra.alert")) : nullptr;
}

void show(QWidget* host, const AlertState& alert, std::function<void()> clear)
{
    if (QMessageBox* previous = openBox(host)) {
        // deleteLater() leaves the old box among the host's children until the event loop runs, so
        // the name is taken away for openBox() to stop finding it. Deleting a visible dialog emits
        // no finished signal, so the old box cannot clear the alert replacing it.
        previous->setObjectName(QString());
        previous->deleteLater();
    }
    auto* box = new QMessageBox(host);
    box->setObjectName(QStringLiteral("kelvra.alert"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setTextFormat(Qt::PlainText);
    box->setIcon(QMessageBox::Warning);
    // One plain-text body: the message carries error text from outside.
    box->setText(alert.message.isEmpty() ? alert.title : alert.title + QStringLiteral("\n\n") + alert.message);
    box->addButton(KelvraBundleWords::standard(QStringLiteral("OK")), QMessageBox::AcceptRole);
    // Copies dismiss because alert is a reference and clear() may reset the alert it refers to
    // before dismiss() runs.
    QObject::connect(box, &QMessageBox::finished, box, [clear = std::move(clear), dismiss = alert.dismiss] {
        if (clear) {
            clear();
        }
        if (dismiss) {
            dismiss();
        }
    });
    box->open();
}

} // namespace kelvra::ReportAlertBox
