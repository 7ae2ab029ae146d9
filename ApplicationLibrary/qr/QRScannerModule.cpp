#include "ApplicationLibrary/qr/QRScannerModule.h"

#include "ApplicationLibrary/foundation/AlertPresenter.h"
#include "ApplicationLibrary/qr/QRScanError.h"
#include "Library/core/ProgramModulePath.h"

#include <QFileInfo>
#include <QLibrary>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace kelvra::QRScannerModule {

namespace {

using Entry = void (*)(QWidget*, const ScanHandler*);

const QString kModuleFile = QStringLiteral("kelvra-qr-scanner.so");

struct Loaded {
    Entry entry = nullptr;
    QString failure;
};

// Loaded once and kept for the process's life: the sheets it makes use its code until they
// are gone. Every symbol is bound at loading, so a missing one is a clear failure here and
// never a crash later.
const Loaded& loaded()
{
    static const Loaded result = [] {
        Loaded attempt;
        QStringList failures;
        for (const QString& path : candidatePaths()) {
            if (!QFileInfo::exists(path)) {
                continue;
            }
            auto* library = new QLibrary(path);
            library->setLoadHints(QLibrary::ResolveAllSymbolsHint);
            if (auto entry = reinterpret_cast<Entry>(library->resolve("kelvraPresentQRScanner"))) {
                attempt.entry = entry;
                return attempt;
            }
            failures.append(library->errorString());
            delete library;
        }
        attempt.failure = failures.isEmpty() ? kModuleFile + QStringLiteral(" not found") : failures.join(QLatin1Char('\n'));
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
    auto alert = std::make_shared<std::optional<AlertState>>(
        AlertState(QStringLiteral("scan QR code"), QRScanError::scanFailed(failure)));
    auto* presenter = new AlertPresenter(
        parent, [alert] { return *alert; }, [alert] { alert->reset(); });
    presenter->update();
}

} // namespace

QStringList candidatePaths() { return ProgramModulePath::candidates(kModuleFile); }

void present(QWidget* parent, ScanHandler onScan)
{
    const Loaded& module = loaded();
    if (!module.entry) {
        showFailure(parent, module.failure);
        return;
    }
    module.entry(parent, &onScan);
}

} // namespace kelvra::QRScannerModule
