#pragma once
// What the new-profile menu does with a chosen file, a scanned code and a created profile. A
// JSON file or a remote-profile link asks for the new-profile form filled in; a profile file
// (read off the main thread) or a stream carrying a whole profile asks "Import Profile" first
// and then imports it, announces the change once and asks to close the menu. A profile created
// through the form becomes the selected one and closes the menu. Every failure is the one
// alert; none closes the menu. A read that ends after the menu closed asks nothing; an
// import that ends then is still announced.

#include "ApplicationLibrary/foundation/BaseViewModel.h"
#include "ApplicationLibrary/profiles/editors/NewProfileRequests.h"
#include "ApplicationLibrary/profiles/editors/NewProfileViewModel.h"
#include "ApplicationLibrary/qr/QRScanResult.h"
#include "Library/storage/ZovavuProfileContent.h"

#include <QCoroTask>
#include <QPointer>
#include <QUrl>

#include <optional>

namespace kelvra {

class ExtensionEnvironments;

class NewProfileMenuViewModel : public BaseViewModel {
    Q_OBJECT

public:
    explicit NewProfileMenuViewModel(ExtensionEnvironments& environments, QObject* parent = nullptr);

    // Never throw: a failure becomes the alert.
    QCoro::Task<void> handleChosenFile(QUrl file);
    void handleScanResult(const QRScanResult& result);
    QCoro::Task<void> importContent(ZovavuProfileContent content);
    // What the form runs once it created a profile.
    NewProfileViewModel::Success selectAndDismiss();

Q_SIGNALS:
    // The form is to open, filled in from one of the requests.
    void formRequested(std::optional<NewProfileImportRequest> importRequest, std::optional<NewProfileLocalImportRequest> localImportRequest);
    // The menu's work is done.
    void dismissRequested();

private:
    void confirmImport(const ZovavuProfileContent& content);

    QPointer<ExtensionEnvironments> m_environments;
};

} // namespace kelvra
