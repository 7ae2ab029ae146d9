#pragma once
// The new-profile menu: import a profile file ("Kelvra profile (*.bpf)" or JSON), scan a QR
// code (a remote-profile import link, or an animated stream carrying a whole profile), or
// create one by hand. A JSON file or a link opens the new-profile form filled in; a profile
// file or a stream asks "Import Profile" first and then imports it directly. Every failure is
// the menu's one alert; none closes the menu.

#include "ApplicationLibrary/profiles/editors/NewProfileRequests.h"
#include "ApplicationLibrary/profiles/editors/NewProfileView.h"
#include "ApplicationLibrary/qr/QRScanResult.h"
#include "Library/core/AlertState.h"
#include "Library/storage/ZovavuProfileContent.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;

namespace kelvra {

class AlertPresenter;
class ExtensionEnvironments;
class PlatformSheet;

class NewProfileMenuView : public QWidget {
    Q_OBJECT

public:
    static inline const QString errorDomain = QStringLiteral("NewProfileMenuView");
    // Shows the scanner over `parent`; it calls `onScan` once with a result, or never.
    using ScannerPresenter = std::function<void(QWidget* parent, std::function<void(QRScanResult)> onScan)>;

    // Without a scanner (an empty `scanner`) "Scan QR Code" is disabled.
    explicit NewProfileMenuView(ExtensionEnvironments& environments, ScannerPresenter scanner = {}, QWidget* parent = nullptr);

    const std::optional<AlertState>& alert() const { return m_alert; }
    void setAlert(std::optional<AlertState> alert);
    AlertPresenter* alertPresenter() const { return m_alerts; }
    // The open form, or null.
    NewProfileView* form() const { return m_form; }
    QAbstractButton* entry(const QString& name) const;

    // The entries' actions.
    void importFromFile();
    void scanQRCode();
    void createManually();
    // What the file dialog and the scanner deliver.
    void handleChosenFile(const QUrl& file);
    void handleScanResult(const QRScanResult& result);

Q_SIGNALS:
    void alertChanged();
    // The menu closed itself (Cancel, an import, a created profile).
    void dismissRequested();

private:
    void confirmImport(const ZovavuProfileContent& content);
    void importContent(ZovavuProfileContent content);
    void openForm(std::optional<NewProfileImportRequest> importRequest, std::optional<NewProfileLocalImportRequest> localImportRequest);
    void dismiss();

    QPointer<ExtensionEnvironments> m_environments;
    ScannerPresenter m_scanner;
    std::optional<AlertState> m_alert;
    AlertPresenter* m_alerts = nullptr;
    QPointer<NewProfileView> m_form;
    QPointer<PlatformSheet> m_formSheet;
};

} // namespace kelvra
