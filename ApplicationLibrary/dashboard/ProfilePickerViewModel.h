#pragma once
// The profile picker's state and operations: the list and the selection belong to the
// presenter (bindings); the picker reorders the list by drag and drop, deletes entries after
// a confirmation, updates remote profiles and opens the editor. A failed store after a
// reorder or a delete shows its alert and asks the dashboard to reload (profileUpdate), so
// the list shown is again what is stored.

#include "ApplicationLibrary/foundation/KelvraBinding.h"
#include "Library/core/AlertState.h"
#include "Library/storage/ProfilePreview.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

namespace kelvra {

class ExtensionEnvironments;

class ProfilePickerViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isEditing READ isEditing WRITE setEditing NOTIFY isEditingChanged)

public:
    // The profile store as the picker uses it; tests give one that fails.
    struct Environment {
        std::function<QCoro::Task<void>(QList<Profile>)> update;
        std::function<QCoro::Task<void>(QList<Profile>)> remove;
        static Environment standard();
    };

    ProfilePickerViewModel(ExtensionEnvironments& environments, KelvraBinding<QList<ProfilePreview>> profileList,
        KelvraBinding<qint64> selectedProfileID, Environment environment = Environment::standard(), QObject* parent = nullptr);

    QList<ProfilePreview> profileList() const { return m_profileList.value(); }
    qint64 selectedProfileID() const { return m_selectedProfileID.value(); }
    const KelvraBinding<QList<ProfilePreview>>& profileListBinding() const { return m_profileList; }
    const KelvraBinding<qint64>& selectedProfileIDBinding() const { return m_selectedProfileID; }
    ExtensionEnvironments* environments() const { return m_environments; }

    bool isEditing() const { return m_isEditing; }
    void setEditing(bool editing);
    const std::optional<AlertState>& alert() const { return m_alert; }
    void setAlert(std::optional<AlertState> alert);
    const std::optional<Profile>& profileToEdit() const { return m_profileToEdit; }
    void setProfileToEdit(std::optional<Profile> profile);

    // A row's actions.
    void select(qint64 id);
    void edit(qint64 id);
    QCoro::Task<void> updateProfile(ProfilePreview entry);
    // Asks first ("Delete" or "Cancel"); "Delete" deletes the entry.
    void requestDelete(qint64 id);

    // Moves the entries at `offsets` before the entry at `destination` (the end when it is
    // the list's length), numbers every entry 0, 1, … in display order and stores them all
    // in one call. The returned task is the store.
    QCoro::Task<void> moveProfiles(QList<int> offsets, int destination);
    // Removes the entries at `offsets` and deletes their profiles in one call.
    QCoro::Task<void> deleteProfiles(QList<int> offsets);
    // The drop of `texts` on the entry `targetID`: the first text is a dragged entry's id.
    // Returns whether the drop was taken; a refused one changes nothing.
    bool handleDrop(const QStringList& texts, qint64 targetID);
    // A dragged id: an optional sign and decimal digits only, within 64 bits.
    static std::optional<qint64> parseID(const QString& text);

Q_SIGNALS:
    void isEditingChanged();
    void alertChanged();
    void profileToEditChanged();
    // Close the sheet (a selection, "Cancel", Escape).
    void dismissRequested();

private:
    std::optional<int> indexOf(qint64 id) const;
    void storeFailed(std::exception_ptr error, const QString& action);

    QPointer<ExtensionEnvironments> m_environments;
    KelvraBinding<QList<ProfilePreview>> m_profileList;
    KelvraBinding<qint64> m_selectedProfileID;
    Environment m_environment;
    bool m_isEditing = false;
    std::optional<AlertState> m_alert;
    std::optional<Profile> m_profileToEdit;
};

} // namespace kelvra
