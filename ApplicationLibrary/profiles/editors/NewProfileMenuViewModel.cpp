/*
 * Decides what a picked file or scanned code leads to, and carries out a confirmed import. JSON
 * files and import links end in formRequested; profile files and scanned streams meet in
 * confirmImport, whose Import button starts importContent. The coroutines keep a QPointer to the
 * model and test it after waiting, because the menu may have been closed meanwhile. Failures
 * become an alert as long as the model exists.
 */
#include "ApplicationLibrary/profiles/editors/NewProfileMenuViewModel.h"

#include "ApplicationLibrary/profiles/editors/ProfileEditorError.h"
#include "ApplicationLibrary/profiles/editors/ProfileWords.h"
#include "ApplicationLibrary/qr/BinaryMeta.h"
#include "Library/core/BlockingIO.h"
#include "Library/core/RegularFiles.h"
#include "Library/engine/ZovavuRemoteProfileImportLink.h"
#include "Library/storage/SharedPreferences.h"
#include "Library/storage/SharedPreferencesAsync.h"
#include "Library/tunnel/ExtensionEnvironments.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace kelvra {
namespace {

// Runs on the worker through BlockingIO and reports failure by throwing, which the awaiting
// coroutine catches.
ZovavuProfileContent readProfileFile(const QString& path)
{
    // Something other than a file (a pipe, which would never end) is no profile file, as the
    // reader says; any other failure to open is a lack of access.
    QFile probe;
    // errno is read right after the failed open, before another call can change it. A permission
    // error (EACCES) thus gives "not accessible", while EINVAL goes on to fromFile.
    if (!RegularFiles::openRegularFile(probe, path) && errno != EINVAL) {
        throw ProfileEditorError::menuFileNotAccessible();
    }
    probe.close();
    return ZovavuProfileContent::fromFile(path);
}

} // namespace

NewProfileMenuViewModel::NewProfileMenuViewModel(ExtensionEnvironments& environments, QObject* parent)
    : BaseViewModel(parent), m_environments(&environments)
{
}

// The URL is taken by value, so the coroutine frame owns it and no caller has to keep it alive.
QCoro::Task<void> NewProfileMenuViewModel::handleChosenFile(QUrl file)
{
    const QFileInfo info(file.toLocalFile());
    // Lowercasing makes "Home.JSON" count as JSON. For "home.v2.json" the suffix is "json" and the
    // suggested name, from completeBaseName, is "home.v2".
    if (info.suffix().toLower() == QLatin1String("json")) {
        // The form reads the file when the profile is created.
        Q_EMIT formRequested(std::nullopt, NewProfileLocalImportRequest { info.completeBaseName(), file });
        co_return;
    }
    QPointer<NewProfileMenuViewModel> self(this);
    const QString path = file.toLocalFile();
    // Result and failure are stored rather than handled in place, so that one check of `self`
    // below covers both before the model is touched. Exactly one of them is set after the try
    // block.
    std::optional<ZovavuProfileContent> content;
    std::exception_ptr failure;
    try {
        // The lambda owns a copy of the path and does not touch the model, which may be destroyed
        // while the file is being read.
        content = co_await BlockingIO::run([path] { return readProfileFile(path); });
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (content) {
        confirmImport(*content);
    } else {
        setAlert(AlertState(QStringLiteral("read imported profile file"), failure));
    }
}

void NewProfileMenuViewModel::handleScanResult(const QRScanResult& result)
{
    // A stream carries the profile itself behind a metadata header. It is decoded at once, with no
    // file to read, and bad data in either step ends in the same alert.
    if (result.kind == QRScanResult::Kind::qrsData) {
        try {
            const BinaryMeta::FileWithMeta payload = BinaryMeta::readFileHeaderMeta(result.data);
            confirmImport(ZovavuProfileContent::from(payload.file));
        } catch (const std::exception& error) {
            setAlert(AlertState(QStringLiteral("decode QRS profile data"), error));
        }
        return;
    }
    // Parsing has three outcomes: an exception for a link that fails to parse, no value for a code
    // that is not an import link, and a link. The first two give different alerts.
    std::optional<ZovavuRemoteProfileImportLink> link;
    try {
        link = ZovavuParseRemoteProfileImportLink(result.string);
    } catch (const std::exception& error) {
        setAlert(AlertState(QStringLiteral("parse QR code profile link"), error));
        return;
    }
    if (!link) {
        setAlert(AlertState::fromErrorMessage(
            ProfileWords::standard(QStringLiteral("The QR code does not contain a valid profile import link."))));
        return;
    }
    Q_EMIT formRequested(NewProfileImportRequest { link->name, link->url }, std::nullopt);
}

void NewProfileMenuViewModel::confirmImport(const ZovavuProfileContent& content)
{
    // The button's action runs later, when the caller's content may be gone, so it captures its
    // own copy along with a guarded pointer to the model.
    QPointer<NewProfileMenuViewModel> self(this);
    AlertState::ButtonState import { QStringLiteral("Import"), AlertState::ButtonState::Role::none, [self, content] {
                                        if (self) {
                                            self->importContent(content);
                                        }
                                    } };
    // Cancel has an empty action: the question goes away and nothing is imported.
    AlertState::ButtonState cancel { QStringLiteral("Cancel"), AlertState::ButtonState::Role::cancel, {} };
    setAlert(AlertState(QStringLiteral("Import Profile"),
        ProfileWords::standard(QStringLiteral("Are you sure to import profile %1?"), content.name), import, cancel));
}

// The content is a parameter by value, so it lives in the coroutine frame even if the alert and
// its button are destroyed during the import.
QCoro::Task<void> NewProfileMenuViewModel::importContent(ZovavuProfileContent content)
{
    QPointer<NewProfileMenuViewModel> self(this);
    // Kept in this frame: a profile imported after the menu closed is still announced.
    const QPointer<ExtensionEnvironments> environments = m_environments;
    try {
        co_await content.importProfile();
    } catch (...) {
        // If the menu has closed there is nowhere to show the alert, and the failure is dropped.
        // In either case no change is announced.
        if (self) {
            setAlert(AlertState(QStringLiteral("import profile"), std::current_exception()));
        }
        co_return;
    }
    // Announced before the close request, so listeners learn of the new profile before the menu
    // starts to go away.
    if (environments) {
        Q_EMIT environments->profileUpdate();
    }
    if (self) {
        Q_EMIT dismissRequested();
    }
}

// Returns a callback that does not depend on the model still existing: the selection is saved in
// any case, and just the close request needs `self`.
NewProfileViewModel::Success NewProfileMenuViewModel::selectAndDismiss()
{
    return [self = QPointer<NewProfileMenuViewModel>(this)](Profile profile) -> QCoro::Task<void> {
        // A profile without an id leaves the current selection as it was. With one, the write is
        // awaited, so the id is stored before the menu is asked to close.
        if (profile.id) {
            co_await SharedPreferences::selectedProfileID.setAsync(*profile.id);
        }
        if (self) {
            Q_EMIT self->dismissRequested();
        }
    };
}

} // namespace kelvra
