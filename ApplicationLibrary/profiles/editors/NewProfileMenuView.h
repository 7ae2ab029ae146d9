#pragma once
// The new-profile menu: import a profile file ("Kelvra profile (*.bpf)" or JSON), scan a QR
// code (a remote-profile import link, or an animated stream carrying a whole profile), or
// create one by hand. The menu asks for the file and shows the scanner; its view model decides
// what the file or the code becomes (the new-profile form filled in, or the "Import Profile"
// question) and shows every failure as the menu's one alert.

#include "ApplicationLibrary/profiles/editors/NewProfileRequests.h"
#include "ApplicationLibrary/profiles/editors/NewProfileView.h"
#include "ApplicationLibrary/qr/QRScanResult.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;

namespace kelvra {

class AlertPresenter;
class ExtensionEnvironments;
class NewProfileMenuViewModel;
class PlatformSheet;

class NewProfileMenuView : public QWidget {
    Q_OBJECT

public:
    static inline const QString errorDomain = QStringLiteral("NewProfileMenuView");
    // Shows the scanner over `parent`; it calls `onScan` once with a result, or never.
    using ScannerPresenter = std::function<void(QWidget* parent, std::function<void(QRScanResult)> onScan)>;

    // Without a scanner (an empty `scanner`) "Scan QR Code" is disabled.
    explicit NewProfileMenuView(ExtensionEnvironments& environments, ScannerPresenter scanner = {}, QWidget* parent = nullptr);

    NewProfileMenuViewModel* model() const { return m_model; }
    AlertPresenter* alertPresenter() const { return m_alerts; }
    // The open form, or null.
    NewProfileView* form() const { return m_form; }
    QAbstractButton* entry(const QString& name) const;

    // The entries' actions.
    void importFromFile();
    void scanQRCode();
    void createManually();

Q_SIGNALS:
    // The menu closed itself (Cancel, an import, a created profile).
    void dismissRequested();

private:
    void openForm(std::optional<NewProfileImportRequest> importRequest, std::optional<NewProfileLocalImportRequest> localImportRequest);
    void dismiss();

    QPointer<ExtensionEnvironments> m_environments;
    ScannerPresenter m_scanner;
    NewProfileMenuViewModel* m_model;
    AlertPresenter* m_alerts = nullptr;
    QPointer<NewProfileView> m_form;
    QPointer<PlatformSheet> m_formSheet;
};

} // namespace kelvra
