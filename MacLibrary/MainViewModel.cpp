/*
 * Stores the selected page and two pending imports, and turns outside events into changes of these
 * values or into alerts. handleURL() sorts what was opened; a setter stores the result and signals
 * it, and context() wraps the three values as bindings for the window's contents. The location
 * check ends in an alert whose buttons act through the Environment's functions. The file import
 * and the server list are coroutines: each keeps a QPointer to the model and tests it after its
 * co_await, because the model may be gone by then.
 */
#include "MacLibrary/MainViewModel.h"

#include "ApplicationLibrary/engine/EngineWindowPages.h"

#include "ApplicationLibrary/engine/EngineWindowWords.h"
#include "ApplicationLibrary/foundation/ShareMenu.h"
#include "Library/core/BlockingIO.h"
#include "Library/core/InstallLocation.h"
#include "Library/core/Variant.h"
#include "Library/engine/ZovavuError.h"
#include "Library/tunnel/ExtensionEnvironments.h"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

namespace kelvra {
namespace {

// The host as written: QUrl folds a host to lower case, and only the exact spelling names a
// remote-profile link.
QString writtenHost(const QString& url)
{
    static const QRegularExpression authority(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://(?:[^@/?#]*@)?([^:/?#]*)"));
    const QRegularExpressionMatch match = authority.match(url);
    return match.hasMatch() ? match.captured(1) : QString();
}

// The D-Bus request to the file manager is on its way by then.
constexpr int kQuitDelayMs = 500;

} // namespace

MainViewModel::Environment MainViewModel::Environment::standard()
{
    Environment environment;
    environment.revealInFileManager = [](const QString& path) { ShareMenu::showInFileManager(QUrl::fromLocalFile(path)); };
    // Returns at once; the quit runs from the event loop after the delay, so the loop must keep
    // running until then.
    environment.terminate = [] { QTimer::singleShot(kQuitDelayMs, qApp, [] { QApplication::quit(); }); };
    return environment;
}

MainViewModel::MainViewModel(NavigationPage selection, Environment environment, QObject* parent)
    : BaseViewModel(parent), m_environment(std::move(environment)), m_selection(selection)
{
}

void MainViewModel::setSelection(NavigationPage page)
{
    // Signals real changes only, so a binding that writes back the value it was just told about
    // ends here instead of looping.
    if (m_selection != page) {
        m_selection = page;
        Q_EMIT selectionChanged(page);
    }
}

void MainViewModel::setImportProfile(std::optional<ZovavuProfileContent> content)
{
    // Unlike setSelection(), this signals on every call, also when the value is cleared or the
    // same file is opened twice.
    m_importProfile = std::move(content);
    Q_EMIT importProfileChanged();
}

void MainViewModel::setImportRemoteProfile(std::optional<ZovavuRemoteProfileImportLink> link)
{
    m_importRemoteProfile = std::move(link);
    Q_EMIT importRemoteProfileChanged();
}

EngineWindowContext MainViewModel::context()
{
    QPointer<MainViewModel> self(this);
    // Builds the subscribing half of a binding. The connection ends with the subscriber's
    // `context` object, and the inner lambda takes no arguments, so one helper serves signals with
    // and without a parameter. Once the model is gone the caller gets an empty connection.
    const auto observe = [self](auto signal) {
        return [self, signal](QObject* context, std::function<void()> changed) {
            return self ? QObject::connect(self.data(), signal, context, [changed] { changed(); }) : QMetaObject::Connection();
        };
    };
    EngineWindowContext context;
    // The bindings hold only the weak pointer, so a copy of the context may outlive the model:
    // reads then give the dashboard or no import, and writes do nothing.
    context.selection = KelvraBinding<NavigationPage>(
        [self] { return self ? self->selection() : NavigationPage::dashboard; },
        [self](const NavigationPage& page) {
            if (self) {
                self->setSelection(page);
            }
        },
        observe(&MainViewModel::selectionChanged));
    context.importProfile = KelvraBinding<std::optional<ZovavuProfileContent>>(
        [self] { return self ? self->importProfile() : std::nullopt; },
        [self](const std::optional<ZovavuProfileContent>& content) {
            if (self) {
                self->setImportProfile(content);
            }
        },
        observe(&MainViewModel::importProfileChanged));
    context.importRemoteProfile = KelvraBinding<std::optional<ZovavuRemoteProfileImportLink>>(
        [self] { return self ? self->importRemoteProfile() : std::nullopt; },
        [self](const std::optional<ZovavuRemoteProfileImportLink>& link) {
            if (self) {
                self->setImportRemoteProfile(link);
            }
        },
        observe(&MainViewModel::importRemoteProfileChanged));
    return context;
}

void MainViewModel::onAppear(ExtensionEnvironments& environments)
{
    environments.reload();
    if (Variant::useSystemExtension) {
        checkApplicationLocation();
    }
}

void MainViewModel::onControlActiveStateChange(bool active, ExtensionEnvironments& environments)
{
    if (active) {
        environments.reload();
    }
}

void MainViewModel::onSelectionChange(NavigationPage page, ExtensionEnvironments& environments)
{
    // Among the pages, only the logs make a selection change connect the command client here.
    if (page == NavigationPage::logs) {
        environments.connectCommandClient();
    }
}

void MainViewModel::showSettings() { setSelection(NavigationPage::settings); }

void MainViewModel::handleURL(const QString& url)
{
    if (writtenHost(url) == remoteProfileHost) {
        try {
            // The parser can fail by throwing or by returning nothing. Both ways meet in the
            // catch, which clears any link still waiting from before and shows the alert.
            std::optional<ZovavuRemoteProfileImportLink> link = ZovavuParseRemoteProfileImportLink(url);
            setImportRemoteProfile(link);
            if (!link) {
                throw ZovavuError(ZovavuError::invalidLink, QStringLiteral("The import link cannot be used: it is no Kelvra link."));
            }
        } catch (const std::exception& error) {
            setImportRemoteProfile(std::nullopt);
            presentError(error, EngineWindowWords::parseLinkAction);
        }
        // A link with this host ends here even when it was bad, so it never also raises the
        // unknown-URL alert.
        return;
    }
    const QUrl parsed(url);
    // suffix() is the part after the last dot and the comparison is case-sensitive: "a.old.bpf" is
    // imported, "a.BPF" gets the alert.
    if (parsed.isLocalFile() && QFileInfo(parsed.path()).suffix() == profileFileExtension) {
        // Nobody awaits this task, so it has to handle its own errors.
        importProfileFile(parsed.toLocalFile());
        return;
    }
    setAlert(AlertState::fromErrorMessage(EngineWindowWords::standard(EngineWindowWords::unknownURL).arg(url)));
}

QCoro::Task<void> MainViewModel::importProfileFile(QString path)
{
    // Taken before the first suspension, while the model surely exists. `path` is a by-value
    // parameter for the same reason: a reference could dangle once the caller has returned.
    QPointer<MainViewModel> self(this);
    try {
        // Read away from the interface; a file over the size limit is refused before it is read.
        ZovavuProfileContent content = co_await BlockingIO::run([path] { return ZovavuProfileContent::fromFile(path); });
        if (self) {
            setImportProfile(std::move(content));
        }
    } catch (const std::exception& error) {
        if (self) {
            presentError(error, EngineWindowWords::importFromURLAction);
        }
    }
}

void MainViewModel::checkApplicationLocation()
{
    if (!InstallLocation::isOutsideRequiredDirectory()) {
        return;
    }
    // Copied so that the alert's buttons do not reach back into the model when they are pressed.
    const Environment environment = m_environment;
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    using Button = AlertState::ButtonState;
    // Nothing moves the program: the user is shown where it is and puts it in place.
    setAlert(AlertState(EngineWindowWords::standard(EngineWindowWords::wrongLocationTitle),
        EngineWindowWords::standard(EngineWindowWords::wrongLocationMessage),
        Button { EngineWindowWords::showInFileManager, Button::Role::none,
            [environment, program] {
                if (environment.revealInFileManager) {
                    environment.revealInFileManager(program);
                }
            } },
        Button { EngineWindowWords::quit, Button::Role::cancel, [environment, program] {
                    // Reveal comes before terminate: the request needs a process that is still
                    // running. Either function may be empty, and calling an empty std::function
                    // throws, hence both tests.
                    if (environment.revealInFileManager) {
                        environment.revealInFileManager(program);
                    }
                    if (environment.terminate) {
                        environment.terminate();
                    }
                } }));
}

QCoro::Task<void> MainViewModel::loadRemoteServers(EngineWindowPages& pages)
{
    QPointer<MainViewModel> self(this);
    QList<RemoteServer> servers;
    try {
        servers = co_await pages.listRemoteServers();
    } catch (const std::exception&) {
        // The list is only an offer; without it the menu shows while a server is current.
    }
    if (self) {
        // A failed read arrives here with an empty list, which replaces the earlier one and is
        // signalled too. Of two overlapping loads, the one that finishes last decides.
        m_remoteServers = servers;
        Q_EMIT remoteServersChanged();
    }
}

} // namespace kelvra
