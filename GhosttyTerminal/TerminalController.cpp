/*
 * Builds the kit configuration from a base source, the host's lines and the light or dark half of
 * the theme, and moves the application and its surfaces to it. Each update method works out the
 * source that would result and hands it to change(), which prepares it completely before any
 * setting is stored, so a rejected configuration leaves the current one in use. The constructor
 * depends on its order: load the base, keep its text as the template, merge in the theme and
 * lines, then create the application. Wake-ups from the kit hop to the main thread and tick the
 * application there.
 */
#include "GhosttyTerminal/TerminalController.h"

#include "GhosttyTerminal/TerminalCallbackBridge.h"
#include "GhosttyTerminal/TerminalDebugLog.h"
#include "GhosttyTerminal/TerminalDebugText.h"
#include "GhosttyTerminal/TerminalGeneratedConfigFiles.h"
#include "GhosttyTerminal/TerminalKit.h"
#include "GhosttyTerminal/TerminalKitRuntime.h"
#include "GhosttyTerminal/TerminalMainThread.h"
#include "GhosttyTerminal/TerminalSurfaceCoordinator.h"
#include "Library/core/AtomicFile.h"
#include "Library/core/Error.h"
#include "Library/core/FilePath.h"
#include "Library/core/RegularFiles.h"
#include "Library/core/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QHashFunctions>
#include <QUuid>

#include <cerrno>
#include <cstring>

namespace kelvra {

namespace {

const SystemLog& systemLog()
{
    static const SystemLog log("GhosttyTerminal");
    return log;
}



QStringList configDiagnostics(TerminalKit& kit, TerminalKitConfig config)
{
    TerminalMainThread::check("configDiagnostics");
    QStringList messages;
    const quint32 count = kit.configDiagnosticsCount(config);
    for (quint32 index = 0; index < count; ++index) {
        // A null message is skipped, so the list can be shorter than the count. fromUtf8 copies
        // the text, which lets the list outlive the configuration that prepareConfig frees on
        // failure.
        if (const char* message = kit.configDiagnosticMessage(config, index)) {
            messages.append(QString::fromUtf8(message));
        }
    }
    return messages;
}

} // namespace

// Equal sources must hash alike. The discriminator keeps a file and a generated source with the
// same text apart: both may carry "a", but one starts from 1 and the other from 2.
size_t qHash(const TerminalController::ConfigSource& source, size_t seed)
{
    // Discriminator none 0, file 1, generated 2, then the text of the two that carry one.
    const int discriminator = source.kind == TerminalController::ConfigSource::Kind::none ? 0
        : source.kind == TerminalController::ConfigSource::Kind::file                     ? 1
                                                                                         : 2;
    // The global qualifier is needed: inside this namespace the function's own name hides Qt's
    // overloads, and an int brings no namespace to look them up in.
    seed = ::qHash(discriminator, seed);
    return discriminator == 0 ? seed : ::qHash(source.text, seed);
}

TerminalKit& TerminalController::defaultKit()
{
    return TerminalKit::standard();
}

TerminalController::TerminalController(ConfigSource source, TerminalTheme theme, TerminalConfiguration configuration,
    TerminalKit& kit)
    : m_kit(kit)
    , m_renderedConfigContents(defaultBaseConfigContents())
{
    TerminalMainThread::check("TerminalController");
    // The kit's process set-up, once; an ordinary flag, read and written on the main thread.
    static bool kitInitialized = false;
    if (!kitInitialized) {
        kitInitialized = true;
        TerminalGeneratedConfigFiles::removeLeftovers();
        m_kit.initialize(0, nullptr);
    }
    // Set before the load, because loadInitialConfig replaces the base with `none` when it has to
    // fall back.
    m_baseConfigSource = source;
    m_configSource = source;
    m_theme = std::move(theme);
    m_terminalConfiguration = std::move(configuration);
    loadInitialConfig(source);
    // The template is the text that was really loaded: the file's contents for a file source, or
    // the default text after a fallback. Later changes render from it without reading the file
    // again.
    m_baseConfigTemplate = m_renderedConfigContents;
    // Runs before the application exists, so createApp starts it with the theme and lines already
    // merged. If the merged text is rejected, the base loaded above stays in use.
    reconcileConfiguration();
    createApp();
}

TerminalController::TerminalController(TerminalKit& kit)
    : TerminalController(ConfigSource::generated(TerminalConfiguration::defaultBase().renderedText()),
          TerminalTheme::defaultTheme(), {}, kit)
{
}

TerminalController::TerminalController(const TerminalConfiguration& baseConfiguration, TerminalTheme theme,
    TerminalKit& kit)
    : TerminalController(ConfigSource::generated(baseConfiguration.renderedText()), std::move(theme), {}, kit)
{
}

TerminalController::TerminalController(const std::optional<QString>& configFilePath, TerminalTheme theme, TerminalKit& kit)
    : TerminalController(configFilePath ? ConfigSource::file(*configFilePath) : ConfigSource::none(), std::move(theme),
          {}, kit)
{
}

TerminalController::~TerminalController()
{
    // The application goes before the configuration it was created with, and is unregistered while
    // its handle is still valid.
    if (m_app) {
        TerminalKitRuntime::unregisterApp(m_app);
        m_kit.appFree(m_app);
    }
    if (m_config) {
        m_kit.configFree(m_config);
    }
    TerminalGeneratedConfigFiles::remove(m_managedConfigPath);
}

// A null argument stands for the stored value, so a caller can ask what a change would give
// without storing it first.
std::pair<TerminalController::ConfigSource, QString> TerminalController::effectiveConfigSource(const TerminalTheme* theme,
    const TerminalConfiguration* configuration, const TerminalColorScheme* scheme) const
{
    const TerminalTheme& useTheme = theme ? *theme : m_theme;
    const TerminalConfiguration& useConfiguration = configuration ? *configuration : m_terminalConfiguration;
    const TerminalColorScheme useScheme = scheme ? *scheme : m_effectiveColorScheme;
    const TerminalConfiguration& themeConfiguration = useScheme == TerminalColorScheme::dark ? useTheme.dark : useTheme.light;
    // Without any lines to add, the base source is used as it is, so a file is loaded from its own
    // path. With lines only in the dark theme, for example, light uses the file and dark a
    // generated text.
    if (!useConfiguration.commands.isEmpty() || !themeConfiguration.commands.isEmpty()) {
        const QString text = renderConfigContents(m_baseConfigTemplate, useConfiguration, themeConfiguration);
        return { ConfigSource::generated(text), text };
    }
    return { m_baseConfigSource, m_baseConfigTemplate };
}

// Touches none of the controller's fields. The caller receives either a finalized configuration it
// must commit or free, or an issue, in which case the handle and generated file are already gone.
TerminalController::Preparation TerminalController::prepareConfig(const ConfigSource& source)
{
    QString loadPath;
    std::optional<QString> managedPath;
    QString rendered;
    if (source.kind == ConfigSource::Kind::file) {
        QFile file;
        if (!RegularFiles::openRegularFile(file, source.text)) {
            return ConfigurationIssue { QStringLiteral("failed to load ghostty config template: ")
                + QString::fromLocal8Bit(std::strerror(errno)) };
        }
        rendered = QString::fromUtf8(file.readAll());
        loadPath = source.text;
    } else {
        rendered = source.kind == ConfigSource::Kind::none ? defaultBaseConfigContents() : source.text;
        try {
            loadPath = TerminalGeneratedConfigFiles::write(rendered);
        } catch (const Error& error) {
            return ConfigurationIssue { QStringLiteral("failed to write generated ghostty config: ") + error.description() };
        }
        // Set only for text written here, so the clean-up below and in the destructor cannot
        // delete a file the host named.
        managedPath = loadPath;
    }

    TerminalKitConfig config = m_kit.configNew();
    if (!config) {
        TerminalGeneratedConfigFiles::remove(managedPath);
        return ConfigurationIssue { QStringLiteral("ghostty_config_new returned nil") };
    }
    // Kept in a named variable because configLoadFile gets a pointer into its bytes.
    const QByteArray path = QFile::encodeName(loadPath);
    m_kit.configLoadFile(config, path.constData());
    m_kit.configFinalize(config);
    const QStringList diagnostics = configDiagnostics(m_kit, config);
    // A single diagnostic rejects the whole configuration. Two of them, "a" and "b", are reported
    // as "a | b".
    if (!diagnostics.isEmpty()) {
        m_kit.configFree(config);
        TerminalGeneratedConfigFiles::remove(managedPath);
        return ConfigurationIssue { QStringLiteral("ghostty config diagnostics: ") + diagnostics.join(QStringLiteral(" | ")) };
    }
    return PreparedConfig { config, managedPath, rendered };
}

// Overwrites the handle and path without releasing the old ones, so a caller replacing a
// configuration must save them first, as applyPreparedConfig does.
void TerminalController::commitPreparedConfig(PreparedConfig prepared, const ConfigSource& source)
{
    m_config = prepared.rawValue;
    m_managedConfigPath = std::move(prepared.managedConfigPath);
    m_renderedConfigContents = std::move(prepared.renderedContents);
    m_configSource = source;
    m_lastConfigurationIssue.reset();
}

void TerminalController::applyPreparedConfig(PreparedConfig prepared, const ConfigSource& source)
{
    TerminalKitConfig oldConfig = m_config;
    const std::optional<QString> oldPath = m_managedConfigPath;
    // There is no application yet when the constructor reconciles; createApp then passes it the
    // committed configuration.
    if (m_app) {
        m_kit.appUpdateConfig(m_app, prepared.rawValue);
    }
    for (const auto& bridge : m_retainedBridges) {
        if (bridge->rawSurface) {
            m_kit.surfaceUpdateConfig(bridge->rawSurface, prepared.rawValue);
        }
    }
    commitPreparedConfig(std::move(prepared), source);
    // Freed only now that the application and the surfaces have been given the new configuration.
    if (oldConfig) {
        m_kit.configFree(oldConfig);
    }
    // After a switch to a file source the new path is absent, so the old generated file is
    // removed. The comparison spares a file that is still in use.
    if (oldPath && oldPath != m_managedConfigPath) {
        QFile::remove(*oldPath);
    }
}

void TerminalController::recordIssue(const ConfigurationIssue& issue)
{
    m_lastConfigurationIssue = issue.description;
    systemLog().warning(QStringLiteral("GhosttyTerminal configuration issue: ") + issue.description);
}

void TerminalController::loadInitialConfig(const ConfigSource& source)
{
    Preparation prepared = prepareConfig(source);
    if (auto* config = std::get_if<PreparedConfig>(&prepared)) {
        commitPreparedConfig(std::move(*config), source);
        return;
    }
    recordIssue(std::get<ConfigurationIssue>(prepared));
    // `none` is itself the fallback, so a second attempt would only repeat the same preparation.
    if (source.kind == ConfigSource::Kind::none) {
        return;
    }
    Preparation fallback = prepareConfig(ConfigSource::none());
    if (auto* config = std::get_if<PreparedConfig>(&fallback)) {
        commitPreparedConfig(std::move(*config), ConfigSource::none());
        // The default is now the base: reconciling must not go back to the source that
        // just failed (and report it a second time).
        m_baseConfigSource = ConfigSource::none();
    }
}

bool TerminalController::reconcileConfiguration()
{
    const auto [source, text] = effectiveConfigSource();
    // The fields already hold their values here, so there is nothing to store.
    return change(source, text, {}, [] { });
}

bool TerminalController::change(const ConfigSource& source, const QString& text, const std::function<void()>& willChange,
    const std::function<void()>& store)
{
    // The same source needs no reload. If both theme halves render the same text, going from light
    // to dark only stores the scheme.
    if (source == m_configSource) {
        if (willChange) {
            willChange();
        }
        store();
        m_renderedConfigContents = text;
        return true;
    }
    // Everything that can be rejected happens before willChange and store, so observers are not
    // told of a change that fails.
    Preparation prepared = prepareConfig(source);
    if (auto* issue = std::get_if<ConfigurationIssue>(&prepared)) {
        recordIssue(*issue);
        return false;
    }
    if (willChange) {
        willChange();
    }
    store();
    applyPreparedConfig(std::move(std::get<PreparedConfig>(prepared)), source);
    return true;
}

void TerminalController::setAppColorScheme(TerminalColorScheme scheme)
{
    if (m_app) {
        m_kit.appSetColorScheme(m_app,
            scheme == TerminalColorScheme::dark ? TerminalKitCode::colorSchemeDark : TerminalKitCode::colorSchemeLight);
    }
}

bool TerminalController::updateColorScheme(TerminalColorScheme scheme, const std::function<void()>& willChange)
{
    // The scheme is sent to the application again although nothing changes here, and the answer is
    // false.
    if (scheme == m_effectiveColorScheme) {
        setAppColorScheme(scheme);
        return false;
    }
    const auto [source, text] = effectiveConfigSource(nullptr, nullptr, &scheme);
    const bool changed = change(source, text, willChange, [&] { m_effectiveColorScheme = scheme; });
    // The application hears of the new scheme only after its configuration was accepted, so the
    // two do not diverge on failure.
    if (changed) {
        setAppColorScheme(scheme);
    }
    return changed;
}

bool TerminalController::updateTheme(const TerminalTheme& theme, const std::function<void()>& willChange)
{
    if (theme.light == m_theme.light && theme.dark == m_theme.dark) {
        return false;
    }
    const auto [source, text] = effectiveConfigSource(&theme);
    return change(source, text, willChange, [&] { m_theme = theme; });
}

bool TerminalController::updateConfiguration(const TerminalConfiguration& configuration, const std::function<void()>& willChange)
{
    if (configuration.commands == m_terminalConfiguration.commands) {
        return false;
    }
    const auto [source, text] = effectiveConfigSource(nullptr, &configuration);
    return change(source, text, willChange, [&] { m_terminalConfiguration = configuration; });
}

bool TerminalController::updateConfigSource(const ConfigSource& source)
{
    // The text counts only when the source is already in use, and it is then the text already
    // stored.
    return change(source, m_renderedConfigContents, {}, [] { });
}

void TerminalController::tick()
{
    if (m_app) {
        m_kit.appTick(m_app);
    }
}

void TerminalController::createApp()
{
    // If even the default failed to load, there is no application: makeSurface then returns null
    // and tick does nothing.
    if (!m_config) {
        return;
    }
    const TerminalKitRuntimeConfig runtime = TerminalKitRuntime::config(this, &TerminalController::wakeupCallback);
    m_app = m_kit.appNew(&runtime, m_config);
    if (m_app) {
        TerminalKitRuntime::registerApp(m_app, m_kit);
    }
}

TerminalKitSurface TerminalController::makeSurface(const std::shared_ptr<TerminalCallbackBridge>& bridge,
    const TerminalSurfaceOptions& configuration, TerminalSurfaceCoordinator& coordinator, double scaleFactor)
{
    TerminalMainThread::check("makeSurface");
    if (!m_app) {
        return nullptr;
    }
    TerminalKitSurfaceConfig config = m_kit.surfaceConfigNew();
    // The kit gets bare pointers to the bridge and the session. m_retainedBridges keeps the bridge
    // alive from the moment the surface exists until releaseBridge.
    config.userdata = bridge.get();
    config.context = terminalKitContext(configuration.context);
    const std::shared_ptr<InMemoryTerminalSession>& session = configuration.backend.session;
    if (session) {
        config.backend = TerminalKitCode::backendInMemory;
        config.receive_userdata = session.get();
        config.receive_buffer = &InMemoryTerminalSession::receiveBufferCallback;
        config.receive_resize = &InMemoryTerminalSession::receiveResizeCallback;
    } else {
        config.backend = TerminalKitCode::backendExec;
    }
    if (configuration.fontSize) {
        config.font_size = *configuration.fontSize;
    }
    // Declared outside the branch so that the bytes behind working_directory last until surfaceNew
    // has run.
    QByteArray workingDirectory;
    if (configuration.workingDirectory) {
        workingDirectory = QFile::encodeName(*configuration.workingDirectory);
        config.working_directory = workingDirectory.constData();
    }
    coordinator.prepareSurfaceConfig(config, scaleFactor);
    TerminalKitSurface surface = m_kit.surfaceNew(m_app, &config);
    // On failure the bridge is neither given its kit nor retained, so the caller has nothing to
    // release.
    if (!surface) {
        return nullptr;
    }
    bridge->kit = &m_kit;
    m_retainedBridges.push_back(bridge);
    if (session) {
        session->attachSurface(&m_kit, surface);
    }
    return surface;
}

// From here on configuration changes no longer reach this bridge's surface, and the bridge may be
// destroyed if this was its last owner.
void TerminalController::releaseBridge(const std::shared_ptr<TerminalCallbackBridge>& bridge)
{
    TerminalMainThread::check("releaseBridge");
    std::erase(m_retainedBridges, bridge);
}

void TerminalController::processWakeup()
{
    // An unset gate lets every wake-up through. A closed one skips both the tick and onWakeup,
    // which otherwise runs after the tick and sees its results.
    if (shouldProcessWakeup && !shouldProcessWakeup()) {
        TerminalDebugLog::log(TerminalDebugCategory::lifecycle, [] { return QStringLiteral("wakeup suspended"); });
        return;
    }
    if (m_app) {
        m_kit.appTick(m_app);
    }
    if (onWakeup) {
        onWakeup();
    }
}

void TerminalController::wakeupCallback(void* userdata)
{
    auto* controller = static_cast<TerminalController*>(userdata);
    if (!controller) {
        return;
    }
    // Held weakly across the hop: a controller that is gone by then is simply not woken.
    TerminalMainThread::run([weak = controller->weak_from_this()] {
        // The strong reference lasts for the whole call, so the controller survives even if
        // onWakeup drops its last other owner.
        if (const auto held = weak.lock()) {
            held->processWakeup();
        }
    });
}

} // namespace kelvra
