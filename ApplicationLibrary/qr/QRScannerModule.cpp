/*
 * Loads the scanner library on the first call, finds its one entry function and passes each scan
 * request on to it. A failed load turns into an alert instead.
 */
#include "ApplicationLibrary/qr/QRScannerModule.h"

#include "ApplicationLibrary/foundation/AlertPresenter.h"
#include "ApplicationLibrary/qr/QRScanError.h"
#include "Library/core/ProgramModule.h"

#include <QPointer>
#include <QWidget>

#include <exception>
#include <memory>

namespace kelvra::QRScannerModule {

namespace {

using Entry = void (*)(QWidget*, const ScanHandler*);

const QString kModuleFile = QStringLiteral("kelvra-qr-scanner.so");

struct Loaded {
    Entry entry = nullptr;
    QString failure;
};

// Loaded once, at the first scan, and kept: the sheets it makes use its code until they are
// gone.
const Loaded& loaded()
{
    // A failure is remembered too: later scans show the same message without another attempt to
    // load.
    static const Loaded result = [] {
        Loaded attempt;
        try {
            // The cast is unchecked, so the module's function must match Entry exactly.
            attempt.entry = reinterpret_cast<Entry>(ProgramModule::load(kModuleFile, { "kelvraPresentQRScanner" }, QLibrary::ResolveAllSymbolsHint).front());
        } catch (const std::exception& error) {
            attempt.failure = QString::fromLocal8Bit(error.what());
        }
        return attempt;
    }();
    return result;
}

void showFailure(QWidget* parent, const QString& failure)
{
    if (!parent) {
        return;
    }
    qWarning("QR scanner unavailable: %s", qPrintable(failure));
    // Both closures share this state, which has to outlive the function: one reads the alert, the
    // other clears it.
    auto alert = std::make_shared<std::optional<AlertState>>(
        AlertState(QStringLiteral("scan QR code"), QRScanError::scanFailed(failure)));
    auto* presenter = new AlertPresenter(
        parent, [alert] { return *alert; }, [alert] { alert->reset(); });
    presenter->update();
}

} // namespace

void present(QWidget* parent, ScanHandler onScan)
{
    const Loaded& module = loaded();
    if (!module.entry) {
        showFailure(parent, module.failure);
        return;
    }
    // The handler is a parameter of this call, so its address is good only until the call returns;
    // an entry that needs it later must copy it.
    module.entry(parent, &onScan);
}

} // namespace kelvra::QRScannerModule
