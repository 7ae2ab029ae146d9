/*
 * Carries out the picker's actions on a list it reads and writes through bindings. A move or a
 * delete copies the list, edits the copy and writes it back before the store is awaited, so the
 * new state shows at once. The row actions and drops name entries by id, and indexOf turns the id
 * into a position just before it is used. A store or update task can outlast the sheet, so after a
 * co_await the code reaches the view model and the environment through QPointers. Success ends in
 * profileUpdate, a failure in an alert.
 */
#include "ApplicationLibrary/dashboard/ProfilePickerViewModel.h"

#include "ApplicationLibrary/dashboard/DashboardWords.h"
#include "Library/storage/ProfileManager.h"
#include "Library/tunnel/ExtensionEnvironments.h"

#include <QRegularExpression>

#include <algorithm>

namespace kelvra {

ProfilePickerViewModel::Environment ProfilePickerViewModel::Environment::standard()
{
    return { [](QList<Profile> profiles) { return ProfileManager::update(std::move(profiles)); },
        [](QList<Profile> profiles) { return ProfileManager::remove(std::move(profiles)); } };
}

ProfilePickerViewModel::ProfilePickerViewModel(ExtensionEnvironments& environments, KelvraBinding<QList<ProfilePreview>> profileList,
    KelvraBinding<qint64> selectedProfileID, Environment environment, QObject* parent)
    : QObject(parent)
    , m_environments(&environments)
    , m_profileList(std::move(profileList))
    , m_selectedProfileID(std::move(selectedProfileID))
    , m_environment(std::move(environment))
{
}

void ProfilePickerViewModel::setEditing(bool editing)
{
    if (m_isEditing != editing) {
        m_isEditing = editing;
        Q_EMIT isEditingChanged();
    }
}

void ProfilePickerViewModel::setAlert(std::optional<AlertState> alert)
{
    // Set without a comparison, unlike the editing flag and the edited profile, so the same
    // failure twice in a row is announced twice. Clearing with nullopt is announced too.
    m_alert = std::move(alert);
    Q_EMIT alertChanged();
}

void ProfilePickerViewModel::setProfileToEdit(std::optional<Profile> profile)
{
    // An equal profile is not announced again, so the value has to go back to nullopt before
    // editing the same unchanged profile emits the signal a second time.
    if (m_profileToEdit != profile) {
        m_profileToEdit = std::move(profile);
        Q_EMIT profileToEditChanged();
    }
}

// The position holds for the list as it is now and goes stale with the next write to the binding,
// so keep the id, not the index, across a wait.
std::optional<int> ProfilePickerViewModel::indexOf(qint64 id) const
{
    const QList<ProfilePreview> list = profileList();
    const auto found = std::find_if(list.cbegin(), list.cend(), [id](const ProfilePreview& entry) { return entry.id == id; });
    return found == list.cend() ? std::nullopt : std::optional<int>(int(found - list.cbegin()));
}

void ProfilePickerViewModel::select(qint64 id)
{
    // Written even when it is the selection already: the owner switches again.
    m_selectedProfileID.setValue(id);
    Q_EMIT dismissRequested();
}

void ProfilePickerViewModel::edit(qint64 id)
{
    if (const std::optional<int> index = indexOf(id)) {
        setProfileToEdit(profileList().at(*index).origin);
    }
}

QCoro::Task<void> ProfilePickerViewModel::updateProfile(ProfilePreview entry)
{
    // The update may finish after the view model is gone. Its alert is dropped then, but a success
    // is still announced as long as the environment exists.
    QPointer<ProfilePickerViewModel> self(this);
    QPointer<ExtensionEnvironments> environments(m_environments);
    try {
        co_await entry.origin.updateRemoteProfile();
    } catch (...) {
        if (self) {
            self->setAlert(AlertState(DashboardWords::updateRemoteProfile, std::current_exception()));
        }
        co_return;
    }
    if (environments) {
        Q_EMIT environments->profileUpdate();
    }
}

void ProfilePickerViewModel::requestDelete(qint64 id)
{
    const std::optional<int> index = indexOf(id);
    if (!index) {
        return;
    }
    QPointer<ProfilePickerViewModel> self(this);
    AlertState confirmation(DashboardWords::deleteProfileTitle,
        profileList().at(*index).name + QStringLiteral("\n\n") + DashboardWords::standard(DashboardWords::deleteProfileMessage),
        AlertState::ButtonState { DashboardWords::deleteButton, AlertState::ButtonState::Role::destructive,
            [self, id] {
                // The list may have changed while the question was open.
                if (!self) {
                    return;
                }
                // A position captured when the question opened could point at another profile by
                // now. An id that has left the list deletes nothing.
                if (const std::optional<int> current = self->indexOf(id)) {
                    self->deleteProfiles({ *current });
                }
            } },
        AlertState::ButtonState { DashboardWords::cancel, AlertState::ButtonState::Role::cancel, {} });
    setAlert(std::move(confirmation));
}

void ProfilePickerViewModel::storeFailed(std::exception_ptr error, const QString& action)
{
    setAlert(AlertState(action, error));
    if (m_environments) {
        Q_EMIT m_environments->profileUpdate();
    }
}

QCoro::Task<void> ProfilePickerViewModel::moveProfiles(QList<int> offsets, int destination)
{
    QList<ProfilePreview> list = profileList();
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    QList<ProfilePreview> moved;
    QList<ProfilePreview> rest;
    // Counts the entries that stay and stand before destination, because destination refers to the
    // list before anything is taken out. With A B C D, offsets {0} and destination 3, B and C are
    // counted, insertAt is 2 and the result is B C A D. Offsets outside the list match no index
    // and are ignored.
    int insertAt = 0;
    for (int index = 0; index < list.size(); ++index) {
        if (offsets.contains(index)) {
            moved.append(list.at(index));
        } else {
            if (index < destination) {
                ++insertAt;
            }
            rest.append(list.at(index));
        }
    }
    for (int index = 0; index < moved.size(); ++index) {
        rest.insert(insertAt + index, moved.at(index));
    }
    // The number is kept twice: origin is what goes to the store below, so renumbering only the
    // preview would show the new order without saving it.
    for (int index = 0; index < rest.size(); ++index) {
        rest[index].order = index;
        rest[index].origin.order = index;
    }
    m_profileList.setValue(rest);

    QPointer<ProfilePickerViewModel> self(this);
    QPointer<ExtensionEnvironments> environments(m_environments);
    QList<Profile> profiles;
    for (const ProfilePreview& entry : profileList()) {
        profiles.append(entry.origin);
    }
    try {
        co_await m_environment.update(profiles);
    } catch (...) {
        if (self) {
            self->storeFailed(std::current_exception(), DashboardWords::updateProfileOrder);
        }
        co_return;
    }
    if (environments) {
        Q_EMIT environments->profileUpdate();
    }
}

QCoro::Task<void> ProfilePickerViewModel::deleteProfiles(QList<int> offsets)
{
    std::sort(offsets.begin(), offsets.end());
    QList<ProfilePreview> list = profileList();
    QList<Profile> doomed;
    // Works from the highest offset down so that takeAt does not shift the positions still to
    // come, and prepend brings doomed back into display order. With A B C D and offsets {1, 3}, D
    // is taken first, then B, which leaves A C and makes doomed B D.
    for (auto offset = offsets.crbegin(); offset != offsets.crend(); ++offset) {
        if (*offset >= 0 && *offset < list.size()) {
            doomed.prepend(list.takeAt(*offset).origin);
        }
    }
    m_profileList.setValue(list);

    QPointer<ProfilePickerViewModel> self(this);
    QPointer<ExtensionEnvironments> environments(m_environments);
    try {
        co_await m_environment.remove(doomed);
    } catch (...) {
        if (self) {
            self->storeFailed(std::current_exception(), DashboardWords::deleteProfile);
        }
        co_return;
    }
    if (environments) {
        // Without the view model its binding can't be read, so the local copy written above
        // answers instead.
        environments->setProfileListEmpty(self ? self->profileList().isEmpty() : list.isEmpty());
        Q_EMIT environments->profileUpdate();
    }
}

std::optional<qint64> ProfilePickerViewModel::parseID(const QString& text)
{
    // Checked first because toLongLong also accepts surrounding blanks, and \z, unlike $, refuses
    // a trailing newline. "+7" gives 7, while " 7" and an empty text give nothing.
    static const QRegularExpression decimal(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    if (!decimal.match(text).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    // toLongLong takes the sign itself and fails beyond 64 bits.
    const qint64 id = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

bool ProfilePickerViewModel::handleDrop(const QStringList& texts, qint64 targetID)
{
    if (texts.isEmpty()) {
        return false;
    }
    const std::optional<qint64> id = parseID(texts.first());
    if (!id) {
        return false;
    }
    const std::optional<int> source = indexOf(*id);
    const std::optional<int> target = indexOf(targetID);
    if (!source || !target || *source == *target) {
        return false;
    }
    // A downward drag needs one more, since destination counts positions before the removal. In A
    // B C D, A dropped on C passes 3 and gives B C A D; D dropped on B passes 1 and gives A D B C.
    // A QCoro task runs on without being awaited, so true means the move has begun, not that it is
    // stored.
    moveProfiles({ *source }, *source < *target ? *target + 1 : *target);
    return true;
}

} // namespace kelvra
