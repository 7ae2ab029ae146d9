/*
 * Holds what the form has entered and turns it into a stored profile. createProfile checks the
 * required fields and awaits buildProfile, which asks for the next id, copies the form's values,
 * prepares the content by kind and stores the record last. A failure while building travels up as
 * an exception and becomes an alert in createProfile. The form may be closed while these
 * coroutines wait, so they hold the model and the environments through QPointer and test them
 * before use.
 */
#include "ApplicationLibrary/profiles/editors/NewProfileViewModel.h"

#include "ApplicationLibrary/profiles/ProfileConfigurationCheck.h"
#include "ApplicationLibrary/profiles/ProfileUpdateTask.h"
#include "ApplicationLibrary/profiles/editors/ProfileWords.h"
#include "Library/core/BlockingIO.h"
#include "Library/core/CancelledError.h"
#include "Library/core/DomainError.h"
#include "Library/core/FilePath.h"
#include "Library/core/RegularFiles.h"
#include "Library/storage/ProfileManager.h"
#include "Library/storage/RemoteProfileDownload.h"
#include "Library/tunnel/ExtensionEnvironments.h"

#include <QDir>
#include <QFile>
#include <QPointer>

namespace kelvra {
namespace {

// The code is 0 for each error made here, so only the text tells them apart; it is looked up in
// ProfileWords when the error is made.
DomainError modelError(const char* english)
{
    return DomainError(NewProfileViewModel::errorDomain, 0, ProfileWords::standard(QLatin1String(english)));
}

// Having no URL and having one that cannot be opened are separate errors. Bytes that are not valid
// UTF-8 do not fail; they become replacement characters.
QString readPickedFile(const std::optional<QUrl>& url)
{
    if (!url) {
        throw modelError("Missing file");
    }
    QFile file;
    // A file we may not open (or a pipe, which would never end) is one the user gave us no
    // access to.
    if (!url->isLocalFile() || !RegularFiles::openRegularFile(file, url->toLocalFile())) {
        throw modelError("Missing access to selected file");
    }
    return QString::fromUtf8(file.readAll());
}

// The iCloud file named by the user; a name that would leave the folder is refused.
QString iCloudFile(const QString& directory, const QString& name)
{
    // Cleaning first folds the ".." parts away, so the prefix test compares plain paths. For the
    // folder /a/b the name ../x becomes /a/x and is refused. The slash at the end of the prefix
    // also refuses ../bc, which becomes /a/bc, and an empty name, which becomes /a/b itself.
    const QString file = QDir::cleanPath(directory + QLatin1Char('/') + name);
    if (!file.startsWith(QDir::cleanPath(directory) + QLatin1Char('/'))) {
        throw modelError("The path must name a file inside the folder");
    }
    return file;
}

} // namespace

NewProfileViewModel::Environment NewProfileViewModel::Environment::standard()
{
    return { [] { return ProfileUpdateTask::configure(); } };
}

// The remote request wins when both are given, and only it makes isImport true; a local request
// shows as fileImport instead. With neither, the member defaults stand: an unnamed local profile.
NewProfileViewModel::NewProfileViewModel(std::optional<NewProfileImportRequest> importRequest,
                                         std::optional<NewProfileLocalImportRequest> localImportRequest,
                                         Environment environment, QObject* parent)
    : BaseViewModel(parent), m_environment(std::move(environment)), m_isImport(importRequest.has_value())
{
    if (importRequest) {
        m_name = importRequest->name;
        m_type = ProfileType::remote;
        m_remotePath = importRequest->url;
    } else if (localImportRequest) {
        m_name = localImportRequest->name;
        m_type = ProfileType::local;
        m_fileImport = true;
        m_fileURL = localImportRequest->fileURL;
    }
}

// changed() is sent only when the value differs, so a listener that writes back what it has just
// read does not start a loop.
#define KELVRA_SETTER(setter, member, Type)                                                                            \
    void NewProfileViewModel::setter(Type value)                                                                       \
    {                                                                                                                  \
        if (member != value) {                                                                                         \
            member = std::move(value);                                                                                 \
            Q_EMIT changed();                                                                                          \
        }                                                                                                              \
    }
KELVRA_SETTER(setSaving, m_saving, bool)
KELVRA_SETTER(setProfileType, m_type, ProfileType)
KELVRA_SETTER(setFileImport, m_fileImport, bool)
KELVRA_SETTER(setFileURL, m_fileURL, std::optional<QUrl>)
KELVRA_SETTER(setAutoUpdate, m_autoUpdate, bool)
KELVRA_SETTER(setAutoUpdateInterval, m_autoUpdateInterval, qint32)
#undef KELVRA_SETTER

void NewProfileViewModel::setProfileName(const QString& name)
{
    if (m_name != name) {
        m_name = name;
        Q_EMIT changed();
    }
}

void NewProfileViewModel::setRemotePath(const QString& path)
{
    if (m_remotePath != path) {
        m_remotePath = path;
        Q_EMIT changed();
    }
}

// Auto-update and its interval keep their values. changed() goes out once, after the last field is
// set, so listeners do not see a half-cleared form.
void NewProfileViewModel::reset()
{
    m_name.clear();
    m_remotePath.clear();
    m_type = ProfileType::local;
    m_fileImport = false;
    m_fileURL.reset();
    Q_EMIT changed();
}

// Lowers the saving flag but never raises it; that is left to the caller.
QCoro::Task<void> NewProfileViewModel::createProfile(ExtensionEnvironments& environments, std::function<void()> dismiss, Success onSuccess)
{
    // The first gap found is the one reported: with name and URL both empty, the alert is about
    // the name. A local profile needs only its name here; a picked file that is missing fails
    // later, in readPickedFile.
    const char* missing = m_name.isEmpty()                                              ? "Missing profile name"
        : m_type == ProfileType::iCloud && m_remotePath.isEmpty() ? "Missing path"
        : m_type == ProfileType::remote && m_remotePath.isEmpty() ? "Missing URL"
                                                                  : nullptr;
    if (missing) {
        setAlert(AlertState::fromErrorMessage(ProfileWords::standard(QLatin1String(missing))));
        setSaving(false);
        co_return;
    }
    QPointer<NewProfileViewModel> self(this);
    QPointer<ExtensionEnvironments> env(&environments);
    std::optional<Profile> created;
    try {
        created = co_await buildProfile();
    } catch (...) {
        if (self) {
            self->setAlert(AlertState(QStringLiteral("create profile"), std::current_exception()));
            self->setSaving(false);
        }
        co_return;
    }
    // The caller's step finishes before profileUpdate is sent and before the form closes, and it
    // runs even when the model has gone in the meantime.
    if (onSuccess) {
        co_await onSuccess(*created);
    }
    if (env) {
        Q_EMIT env->profileUpdate();
    }
    if (!self) {
        co_return;
    }
    self->m_createSucceeded = true;
    if (dismiss) {
        dismiss();
    }
    // dismiss may delete the form and this model with it, so the pointer is tested a second time.
    if (self) {
        self->reset();
        self->setSaving(false);
    }
}

QCoro::Task<Profile> NewProfileViewModel::buildProfile()
{
    QPointer<NewProfileViewModel> self(this);
    const qint64 id = co_await ProfileManager::nextID();
    if (!self) {
        throw CancelledError();
    }
    // Copied together after the first wait. Edits made during the later waits do not reach this
    // profile, and the model's members are not read again, so it may be deleted while the work
    // goes on.
    const QString name = m_name;
    const ProfileType type = m_type;
    const bool fileImport = m_fileImport;
    const std::optional<QUrl> fileURL = m_fileURL;
    const QString remotePath = m_remotePath;
    const bool autoUpdate = m_autoUpdate;
    const qint32 interval = m_autoUpdateInterval;
    const Environment environment = m_environment;

    Profile record;
    record.type = type;
    record.autoUpdate = autoUpdate;
    record.autoUpdateInterval = interval;
    // The file this creation wrote, removed again when the record cannot be stored.
    std::optional<QString> written;
    // The record gets the id nextID gave, so its own content file is named before it exists.
    Profile content;
    content.id = id;
    content.path = Profile::ownContentPath(id);
    switch (type) {
    case ProfileType::local:
        co_await BlockingIO::run([content, fileImport, fileURL] {
            content.write(fileImport ? readPickedFile(fileURL) : QStringLiteral("{}"));
        });
        // Set only once the write has returned, so the cleanup below does not act on a write that
        // threw.
        written = content.contentPath();
        record.path = content.path;
        break;
    case ProfileType::iCloud: {
        const QString directory = FilePath::iCloudDirectory();
        const QString file = iCloudFile(directory, remotePath);
        Profile iCloudContent;
        iCloudContent.type = ProfileType::iCloud;
        iCloudContent.path = remotePath;
        // True means the file was written just now. A file that was already there is not noted in
        // written, so a record that cannot be stored does not take the user's own file with it.
        if (co_await BlockingIO::run([iCloudContent] { return iCloudContent.writeUnlessReadable(QStringLiteral("{}")); })) {
            written = file;
        }
        record.path = remotePath;
        break;
    }
    case ProfileType::remote: {
        // The order is download, check, write: a text that fails the check throws before any
        // content file exists.
        const QByteArray body = co_await RemoteProfileDownload::fetch(QUrl(remotePath));
        const QString text = QString::fromUtf8(body);
        co_await BlockingIO::run(checkConfigurationTask(text));
        co_await BlockingIO::run([content, text] { content.write(text); });
        written = content.contentPath();
        record.path = content.path;
        record.remoteURL = remotePath;
        record.lastUpdated = QDateTime::currentDateTime();
        break;
    }
    }
    try {
        record.name = co_await ProfileManager::uniqueName(name);
        record.id = id;
        record = co_await ProfileManager::create(record);
    } catch (...) {
        if (written) {
            QFile::remove(*written);
        }
        throw;
    }
    // Done for a remote profile even when its auto-update is off. This stands after the try block,
    // so a failure here does not remove the file of a record that is already stored.
    if (type == ProfileType::remote) {
        co_await environment.configureUpdates();
    }
    co_return record;
}

} // namespace kelvra
