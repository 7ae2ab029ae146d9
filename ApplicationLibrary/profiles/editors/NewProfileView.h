#pragma once
// The new-profile form: the name and the kind, then by kind the file to start from (local),
// the file name in the iCloud folder, or the URL and the auto-update switch and interval
// (remote); Cancel and Create at the bottom (a progress indicator while it creates, with the
// whole form disabled). Opened empty, for a scanned remote link, or for a picked local file.

#include "ApplicationLibrary/profiles/editors/NewProfileRequests.h"
#include "ApplicationLibrary/profiles/editors/NewProfileViewModel.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kelvra {

class AlertPresenter;
class ExtensionEnvironments;
class FormSection;
class FormSwitch;

class NewProfileView : public QWidget {
    Q_OBJECT

public:
    using ImportRequest = NewProfileImportRequest;
    using LocalImportRequest = NewProfileLocalImportRequest;

    NewProfileView(ExtensionEnvironments& environments, std::optional<ImportRequest> importRequest = std::nullopt,
                   std::optional<LocalImportRequest> localImportRequest = std::nullopt,
                   NewProfileViewModel::Success onSuccess = {},
                   NewProfileViewModel::Environment modelEnvironment = NewProfileViewModel::Environment::standard(),
                   QWidget* parent = nullptr);

    NewProfileViewModel* viewModel() const { return m_viewModel; }
    AlertPresenter* alertPresenter() const { return m_alerts; }
    QPushButton* createButton() const { return m_create; }

    // Create: what the button does.
    void create();
    // The picker of the local file to import.
    void chooseFile();

Q_SIGNALS:
    // The form closed itself (created) or was cancelled.
    void dismissRequested();

private:
    void buildRows();
    void showState();
    void dismiss();

    QPointer<ExtensionEnvironments> m_environments;
    NewProfileViewModel* m_viewModel;
    NewProfileViewModel::Success m_onSuccess;
    FormSection* m_section = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_footer = nullptr;
    QWidget* m_form = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_create = nullptr;
    QWidget* m_progress = nullptr;
    AlertPresenter* m_alerts = nullptr;
    ProfileType m_shownType = ProfileType::local;
    bool m_shownFileImport = false;
};

} // namespace kelvra
