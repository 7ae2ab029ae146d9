#pragma once
// The sheet in which the user picks the engine profile the dashboard works with, and
// manages the list: one row per profile in display order, reordered by dragging a row onto
// another, "Edit" to switch the rows to drag handles and delete controls, "Cancel" (or
// Escape) to close. Choosing a row writes the selection and closes the sheet.

#include "ApplicationLibrary/dashboard/ProfilePickerViewModel.h"
#include "ApplicationLibrary/foundation/PlatformSheet.h"

#include <QPointer>
#include <QWidget>

class QPushButton;
class QVBoxLayout;

namespace kelvra {

class AlertPresenter;
class ProfilePickerRow;

class ProfilePickerSheet : public QWidget {
    Q_OBJECT

public:
    ProfilePickerSheet(ExtensionEnvironments& environments, KelvraBinding<QList<ProfilePreview>> profileList,
        KelvraBinding<qint64> selectedProfileID,
        ProfilePickerViewModel::Environment environment = ProfilePickerViewModel::Environment::standard(), QWidget* parent = nullptr);

    ProfilePickerViewModel* viewModel() const { return m_viewModel; }
    QList<ProfilePickerRow*> rows() const;
    ProfilePickerRow* row(qint64 id) const;
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* editButton() const { return m_edit; }
    AlertPresenter* alertPresenter() const { return m_alerts; }
    // The open editor sheet, or null.
    PlatformSheet* editorSheet() const { return m_editor; }

Q_SIGNALS:
    void dismissRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void scheduleRebuild();
    void rebuild();
    void retranslate();
    void presentEditor();

    ExtensionEnvironments& m_environments;
    ProfilePickerViewModel* m_viewModel;
    QWidget* m_list;
    QVBoxLayout* m_rows;
    QPushButton* m_cancel;
    QPushButton* m_edit;
    AlertPresenter* m_alerts;
    QPointer<PlatformSheet> m_editor;
    bool m_rebuildScheduled = false;
};

} // namespace kelvra
