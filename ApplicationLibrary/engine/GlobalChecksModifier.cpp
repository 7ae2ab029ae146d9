/*
 * Turns notices, import requests, environment alerts and tunnel status changes into the one
 * AlertState in m_alert, which setAlert replaces and announces through alertChanged. Signals and
 * context changes are not handled on the spot: they go through later, so the check runs on a fresh
 * turn of the event loop. m_confirming holds back a second import while the first is being asked
 * about, and m_notStarted carries over from one status to the next to tell a failed start from an
 * ordinary stop. Button actions, timers and coroutines can outlast the modifier, so they keep a
 * QPointer and test it before touching members again.
 */
#include "ApplicationLibrary/engine/GlobalChecksModifier.h"

#include "ApplicationLibrary/engine/EngineNotifications.h"
#include "ApplicationLibrary/engine/EngineWindowPages.h"
#include "ApplicationLibrary/engine/EngineWindowWords.h"
#include "ApplicationLibrary/foundation/AlertPresenter.h"
#include "Library/core/SystemLog.h"
#include "Library/core/Variant.h"
#include "Library/storage/SharedPreferences.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "Library/tunnel/RunningProfileStatus.h"
#include "Library/tunnel/ZovavuStandaloneCommandClient.h"

#include <QDesktopServices>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace kelvra {
namespace {

const SystemLog kGlobalChecksModifierLog("GlobalChecksModifier");

using Button = AlertState::ButtonState;

Button button(const QString& label, Button::Role role = Button::Role::none, std::function<void()> action = {})
{
    return { label, role, std::move(action) };
}

// The location permission the Wi-Fi state needs elsewhere. This platform reads the Wi-Fi
// state without one, so the authoriser always answers "authorised always": no request is
// made and the notice never shows.
class WIFIStateLocationManager {
public:
    enum class Authorization { notDetermined = 0, authorizedAlways = 3 };

    Authorization authorizationStatus() const { return Authorization::authorizedAlways; }
    std::function<void()> onAuthorizationGranted;
};

WIFIStateLocationManager& wifiLocationManager()
{
    static WIFIStateLocationManager manager;
    return manager;
}

} // namespace

// Leaves notifications null. The constructor connects to it, so a caller that wants the Wi-Fi and
// helper notices fills it in before passing the environment on.
GlobalChecksModifier::Environment GlobalChecksModifier::Environment::standard()
{
    Environment environment;
    environment.schedule = [](std::chrono::milliseconds delay, QObject* context, std::function<void()> action) {
        // The overload with a context object drops the action if that object is destroyed before
        // the delay ends.
        QTimer::singleShot(delay, context, std::move(action));
    };
    environment.openURL = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    environment.newStandaloneClient = [] { return ZovavuNewStandaloneCommandClient(); };
    environment.rootHelperStatus = [] { return HelperServiceManager::shared().rootHelperStatus(); };
    return environment;
}

GlobalChecksModifier::GlobalChecksModifier(
    QWidget* host, ExtensionEnvironments& environments, EngineWindowContext context, Environment environment)
    : QObject(host), m_environments(&environments)
    , m_context(std::move(context))
    , m_environment(std::move(environment))
    , m_running(new RunningProfileStatus(environments, this))
{
    m_presenter = AlertPresenter::attach(host, this);
    // Lets eventFilter see the host being shown, when an import may already be waiting in the
    // context.
    host->installEventFilter(this);

    EngineNotifications* notifications = m_environment.notifications;
    connect(notifications, &EngineNotifications::extensionRequiresWIFIState, this, [this] { later([this] { requestWIFIStateAccess(); }); });
    connect(notifications, &EngineNotifications::extensionRequiresHelperService, this, [this] { later([this] { checkHelperService(); }); });
    m_context.importProfile.onChange(this, [this] { later([this] { checkImportProfile(); }); });
    m_context.importRemoteProfile.onChange(this, [this] { later([this] { checkImportRemoteProfile(); }); });
    connect(&environments, &ExtensionEnvironments::alertChanged, this, [this] {
        // forwardEnvironmentAlert empties the environment's alert after taking it. Testing for a
        // value here keeps that emptying from queuing another forward.
        if (m_environments && m_environments->alert()) {
            later([this] { forwardEnvironmentAlert(); });
        }
    });
    // The status is captured by value, so a quick connecting and disconnected are handled as two
    // steps in that order, even if the live status has moved on by then.
    connect(m_running, &RunningProfileStatus::statusChanged, this,
        [this](TunnelStatus status) { later([this, status] { handleStatusChange(status); }); });
}

void GlobalChecksModifier::setAlert(std::optional<AlertState> alert)
{
    // Clearing the alert while a confirmation is up is what counts as its answer. The flag has to
    // be read before the next line lowers it.
    const bool answered = m_confirming && !alert;
    m_confirming = false;
    m_alert = std::move(alert);
    Q_EMIT alertChanged();
    if (answered) {
        // An import that arrived while the other one was being confirmed has waited for this.
        later([this] {
            // With both imports waiting, the profile goes first: its confirmation raises
            // m_confirming again, so the second call returns at once and leaves the link in the
            // context until the next answer.
            checkImportProfile();
            checkImportRemoteProfile();
        });
    }
}

// Catches imports that were put in the context before the host became visible. The event is only
// observed and still goes to the base class, so the host handles its own showing as usual.
bool GlobalChecksModifier::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched == parent()) {
        checkImportProfile();
        checkImportRemoteProfile();
    }
    return QObject::eventFilter(watched, event);
}

// The modifier is the context object of the queued call, so Qt discards work still pending when it
// is destroyed. That is why callers may capture a plain this.
void GlobalChecksModifier::later(std::function<void()> work)
{
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void GlobalChecksModifier::showConfirmation(AlertState alert)
{
    setAlert(std::move(alert));
    // Raised after setAlert because setAlert lowers it. In the other order the question would be
    // up with the flag down, and a second import could take its place.
    m_confirming = true;
}

// Asks before importing. Content that arrives while a confirmation is up stays in the context,
// where the re-check in setAlert finds it after the answer.
void GlobalChecksModifier::checkImportProfile()
{
    const std::optional<ZovavuProfileContent> content = m_context.importProfile.value();
    if (!content || m_confirming) {
        return;
    }
    // Taken out before the question appears: if it stayed, the re-check after the answer would
    // find it and ask again. Cancelling therefore drops the content.
    m_context.importProfile.setValue(std::nullopt);
    QPointer<GlobalChecksModifier> self(this);
    const auto import = [self, content = *content] {
        if (!self) {
            return;
        }
        self->m_context.selection.setValue(NavigationPage::dashboard);
        // The coroutine gets its data as parameters, which are copied into its frame. Captures
        // would live in the temporary closure and dangle after the first suspension. The returned
        // task is discarded, and QCoro lets the coroutine run on without it.
        [](QPointer<GlobalChecksModifier> self, ZovavuProfileContent content) -> QCoro::Task<void> {
            try {
                co_await content.importProfile();
                // The modifier or the environments may have gone while the import was suspended,
                // so both are tested after the wait.
                if (self && self->m_environments) {
                    Q_EMIT self->m_environments->profileUpdate();
                }
            } catch (const std::exception& error) {
                if (self) {
                    self->setAlert(AlertState(EngineWindowWords::importAction, error));
                }
            }
        }(self, content);
    };
    showConfirmation(AlertState(EngineWindowWords::standard(EngineWindowWords::importProfileTitle),
        EngineWindowWords::standard(EngineWindowWords::importProfileMessage).arg(content->name),
        button(EngineWindowWords::importButton, Button::Role::none, import), button(EngineWindowWords::cancel, Button::Role::cancel)));
}

// Follows the same waiting and take-out rules as checkImportProfile. Accepting does not import
// here: it selects the dashboard and leaves a request with the link's name, URL and host on
// ExtensionEnvironments.
void GlobalChecksModifier::checkImportRemoteProfile()
{
    const std::optional<ZovavuRemoteProfileImportLink> link = m_context.importRemoteProfile.value();
    if (!link || m_confirming) {
        return;
    }
    m_context.importRemoteProfile.setValue(std::nullopt);
    QPointer<GlobalChecksModifier> self(this);
    const auto import = [self, link = *link] {
        if (!self) {
            return;
        }
        self->m_context.selection.setValue(NavigationPage::dashboard);
        if (self->m_environments) {
            self->m_environments->setPendingImportRemoteProfile(ImportRemoteProfileRequest { link.name, link.url, link.host });
        }
    };
    // The question names the host the configuration comes from, the one the user trusts.
    showConfirmation(AlertState(EngineWindowWords::standard(EngineWindowWords::importRemoteTitle),
        EngineWindowWords::standard(EngineWindowWords::importRemoteMessage).arg(link->name, link->host),
        button(EngineWindowWords::importButton, Button::Role::none, import), button(EngineWindowWords::cancel, Button::Role::cancel)));
}

void GlobalChecksModifier::checkHelperService()
{
    // The variant is tested first, so the helper's status is not queried at all when
    // useSystemExtension is false.
    if (!Variant::useSystemExtension || m_environment.rootHelperStatus() == HelperServiceManager::Status::enabled) {
        return;
    }
    // The button needs only the notifications object, so it holds a guarded pointer to that and
    // not to the modifier.
    QPointer<EngineNotifications> notifications(m_environment.notifications);
    setAlert(AlertState(EngineWindowWords::standard(EngineWindowWords::helperTitle),
        EngineWindowWords::standard(EngineWindowWords::helperMessage),
        button(EngineWindowWords::appSettings, Button::Role::none,
            [notifications] {
                if (notifications) {
                    Q_EMIT notifications->navigateToSettingsPage(SettingsPage::app);
                }
            }),
        button(EngineWindowWords::cancel, Button::Role::cancel)));
}

void GlobalChecksModifier::requestWIFIStateAccess()
{
    if (!Variant::useSystemExtension) {
        return;
    }
    WIFIStateLocationManager& manager = wifiLocationManager();
    QPointer<GlobalChecksModifier> self(this);
    // The manager is a function-local static that outlives the modifier, hence the guard. A later
    // request replaces this callback.
    manager.onAuthorizationGranted = [self] {
        if (self) {
            self->showWIFIStateAlert();
        }
    };
    if (manager.authorizationStatus() == WIFIStateLocationManager::Authorization::notDetermined) {
        // Asking is what would show the notice once granted; this platform never has to ask.
        kGlobalChecksModifierLog.info(QStringLiteral("the Wi-Fi state needs no permission here"));
    }
}

void GlobalChecksModifier::showWIFIStateAlert()
{
    setAlert(AlertState(EngineWindowWords::standard(EngineWindowWords::wifiTitle), EngineWindowWords::standard(EngineWindowWords::wifiMessage),
        std::nullopt, std::nullopt));
}

void GlobalChecksModifier::forwardEnvironmentAlert()
{
    if (!m_environments || !m_environments->alert()) {
        return;
    }
    // Copied out before the environment's alert is emptied, so the value survives the next line.
    std::optional<AlertState> received = m_environments->alert();
    m_environments->setAlert(std::nullopt);
    setAlert(std::move(received));
}

// Tells a failed start from a stop by what came before. Connecting then disconnected finds
// m_notStarted still true and reports a failure; connecting, connected, disconnected finds it
// lowered and reports nothing. Other statuses leave the flag as it is.
QCoro::Task<void> GlobalChecksModifier::handleStatusChange(TunnelStatus status)
{
    QPointer<GlobalChecksModifier> self(this);
    switch (status) {
    case TunnelStatus::disconnected:
        if (m_notStarted && m_environments && m_environments->extensionProfile()) {
            co_await reportStartFailure(m_environments->extensionProfile());
        }
        // The report may have suspended for a while, so the modifier is tested before its member
        // is written.
        if (self) {
            m_notStarted = false;
        }
        break;
    case TunnelStatus::connecting:
        m_notStarted = true;
        break;
    case TunnelStatus::connected:
        m_notStarted = false;
        co_await checkDeprecatedNotes();
        break;
    default:
        break;
    }
}

QCoro::Task<void> GlobalChecksModifier::reportStartFailure(ExtensionProfile* profile)
{
    // The flag goes down before the report so that a second "disconnected" while the report
    // runs reports nothing more.
    m_notStarted = false;
    if (!m_context.pages) {
        co_return;
    }
    QPointer<GlobalChecksModifier> self(this);
    std::optional<AlertState> alert = co_await m_context.pages->startServiceReportingFailure(profile);
    // An empty result leaves the current alert alone.
    if (self && alert) {
        setAlert(std::move(alert));
    }
}

// Runs after each connection and gives up quietly at the first obstacle: warnings disabled,
// modifier gone, no client, a failed request or an empty list. The preference is read first, so no
// client is created for a user who turned the warnings off.
QCoro::Task<void> GlobalChecksModifier::checkDeprecatedNotes()
{
    QPointer<GlobalChecksModifier> self(this);
    if (co_await SharedPreferences::disableDeprecatedWarnings.getAsync()) {
        co_return;
    }
    if (!self) {
        co_return;
    }
    // The local shared pointer keeps the client alive while the request is suspended.
    const std::shared_ptr<ZovavuStandaloneCommandClient> client = m_environment.newStandaloneClient();
    if (!client) {
        co_return;
    }
    QList<ZovavuDeprecatedNote> notes;
    try {
        notes = co_await client->getDeprecatedNotes();
    } catch (const std::exception& error) {
        // A failure is only logged, since the connection itself has succeeded and the notes are
        // extra.
        kGlobalChecksModifierLog.info(QStringLiteral("no deprecated notes: %1").arg(QString::fromUtf8(error.what())));
        co_return;
    }
    if (self && !notes.isEmpty()) {
        showNextDeprecatedNote(std::make_shared<QList<ZovavuDeprecatedNote>>(std::move(notes)));
    }
}

// A usable link needs a host and one of the two schemes. A file or mailto link fails on its
// scheme, and a bare relative path has neither scheme nor host; these give nullopt, and the button
// then opens nothing.
std::optional<QUrl> GlobalChecksModifier::documentationURL(const QString& link)
{
    const QUrl url(link, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return std::nullopt;
    }
    return url;
}

// Shows the notes one at a time from a queue shared by the closures. With three notes, the first
// is taken and two remain; its dismissal schedules the next call after noteInterval, and so on
// until a call finds the queue empty and ends the chain.
void GlobalChecksModifier::showNextDeprecatedNote(NoteQueue notes)
{
    if (!notes || notes->isEmpty()) {
        return;
    }
    const ZovavuDeprecatedNote note = notes->takeFirst();
    QPointer<GlobalChecksModifier> self(this);
    const auto next = [self, notes] {
        if (self) {
            self->m_environment.schedule(noteInterval, self, [self, notes] {
                if (self) {
                    self->showNextDeprecatedNote(notes);
                }
            });
        }
    };
    const QString title = EngineWindowWords::standard(EngineWindowWords::deprecatedTitle);
    AlertState alert = note.migrationLink.isEmpty()
        ? AlertState(title, note.message, button(EngineWindowWords::ok, Button::Role::cancel), std::nullopt)
        : AlertState(title, note.message,
              button(EngineWindowWords::documentation, Button::Role::none,
                  [self, link = note.migrationLink] {
                      const std::optional<QUrl> url = documentationURL(link);
                      if (self && url) {
                          self->m_environment.openURL(*url);
                      }
                  }),
              button(EngineWindowWords::ok, Button::Role::cancel));
    // The chain hangs on dismiss and not on a button action, so it does not depend on which
    // buttons the note has.
    alert.dismiss = next;
    setAlert(std::move(alert));
}

} // namespace kelvra
