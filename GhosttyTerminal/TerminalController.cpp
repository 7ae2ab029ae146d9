#include "GhosttyTerminal/TerminalController.h"

#include "GhosttyTerminal/TerminalCallbackBridge.h"
#include "GhosttyTerminal/TerminalDebugLog.h"
#include "GhosttyTerminal/TerminalDebugText.h"
#include "GhosttyTerminal/TerminalKit.h"
#include "GhosttyTerminal/TerminalMainThread.h"
#include "GhosttyTerminal/TerminalSurfaceCoordinator.h"
#include "Library/core/AtomicFile.h"
#include "Library/core/Error.h"
#include "Library/core/FilePath.h"
#include "Library/core/RegularFiles.h"
#include "Library/core/SystemLog.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QHashFunctions>
#include <QMimeData>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace kelvra {

namespace {

const SystemLog& systemLog()
{
    static const SystemLog log("GhosttyTerminal");
    return log;
}

// The kit of each live application, so the action callback (which only gets the
// application handle) can ask the right kit for the userdata of the application and surface.
struct AppRegistry {
    std::mutex lock;
    QHash<TerminalKitApp, TerminalKit*> kits;
};

AppRegistry& appRegistry()
{
    static AppRegistry* const registry = new AppRegistry;
    return *registry;
}

TerminalKit* kitOfApp(TerminalKitApp app)
{
    AppRegistry& registry = appRegistry();
    const std::lock_guard guard(registry.lock);
    return registry.kits.value(app);
}

const QString configFilePrefix = QStringLiteral("ghostty-config-");

void deleteFile(const std::optional<QString>& path)
{
    if (path) {
        QFile::remove(*path);
    }
}

void completeClipboardRequest(TerminalKit& kit, TerminalKitSurface surface, const QByteArray& text, void* state,
    bool confirmed)
{
    kit.surfaceCompleteClipboardRequest(surface, text.constData(), state, confirmed);
}

QClipboard* clipboard()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

// The general clipboard's plain text; absent when it holds none. Main thread only.
std::optional<QString> clipboardText()
{
    QClipboard* board = clipboard();
    const QMimeData* data = board ? board->mimeData(QClipboard::Clipboard) : nullptr;
    if (!data || !data->hasText()) {
        return std::nullopt;
    }
    return data->text();
}

// Answers a read request on the main thread; false when there is nothing to answer with.
bool answerReadRequest(const std::shared_ptr<TerminalCallbackBridge>& bridge, void* state)
{
    if (!bridge->rawSurface || !bridge->kit) {
        return false;
    }
    const std::optional<QString> text = clipboardText();
    if (!text) {
        TerminalDebugLog::input(QStringLiteral("clipboard paste read empty"));
        return false;
    }
    TerminalDebugLog::input(QLatin1String("clipboard paste read ") + TerminalDebugText::countsText(*text));
    completeClipboardRequest(*bridge->kit, bridge->rawSurface, text->toUtf8(), state, false);
    TerminalDebugLog::input(QStringLiteral("clipboard paste complete"));
    return true;
}

TerminalClipboardConfirmation confirmationReason(quint32 request)
{
    return request == TerminalKitCode::clipboardRequestPaste ? TerminalClipboardConfirmation::unsafePaste
                                                             : TerminalClipboardConfirmation::programRead;
}

} // namespace

size_t qHash(const TerminalController::ConfigSource& source, size_t seed)
{
    // Discriminator none 0, file 1, generated 2, then the text of the two that carry one.
    const int discriminator = source.kind == TerminalController::ConfigSource::Kind::none ? 0
        : source.kind == TerminalController::ConfigSource::Kind::file                     ? 1
                                                                                         : 2;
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
        TerminalDebugLog::enableFromEnvironment();
        removeLeftoverConfigFiles();
        m_kit.initialize(0, nullptr);
    }
    m_baseConfigSource = source;
    m_configSource = source;
    m_theme = std::move(theme);
    m_terminalConfiguration = std::move(configuration);
    loadInitialConfig(source);
    m_baseConfigTemplate = m_renderedConfigContents;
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
    if (m_app) {
        {
            AppRegistry& registry = appRegistry();
            const std::lock_guard guard(registry.lock);
            registry.kits.remove(m_app);
        }
        m_kit.appFree(m_app);
    }
    if (m_config) {
        m_kit.configFree(m_config);
    }
    deleteFile(m_managedConfigPath);
}

const std::shared_ptr<TerminalController>& TerminalController::shared()
{
    static const std::shared_ptr<TerminalController> instance = std::make_shared<TerminalController>();
    return instance;
}

void TerminalController::removeLeftoverConfigFiles()
{
    try {
        QDir directory(FilePath::runtimeDirectory());
        const QStringList leftovers
            = directory.entryList({ configFilePrefix + QStringLiteral("*.conf") }, QDir::Files | QDir::Hidden);
        for (const QString& name : leftovers) {
            directory.remove(name);
        }
    } catch (const Error& error) {
        systemLog().warning(QStringLiteral("cannot clean the runtime directory: ") + error.description());
    }
}

std::pair<TerminalController::ConfigSource, QString> TerminalController::effectiveConfigSource(const TerminalTheme* theme,
    const TerminalConfiguration* configuration, const TerminalColorScheme* scheme) const
{
    const TerminalTheme& useTheme = theme ? *theme : m_theme;
    const TerminalConfiguration& useConfiguration = configuration ? *configuration : m_terminalConfiguration;
    const TerminalColorScheme useScheme = scheme ? *scheme : m_effectiveColorScheme;
    const TerminalConfiguration& themeConfiguration = useScheme == TerminalColorScheme::dark ? useTheme.dark : useTheme.light;
    if (!useConfiguration.commands.isEmpty() || !themeConfiguration.commands.isEmpty()) {
        const QString text = renderConfigContents(m_baseConfigTemplate, useConfiguration, themeConfiguration);
        return { ConfigSource::generated(text), text };
    }
    return { m_baseConfigSource, m_baseConfigTemplate };
}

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
        auto written = writeGeneratedConfig(rendered);
        if (auto* issue = std::get_if<ConfigurationIssue>(&written)) {
            return *issue;
        }
        loadPath = std::get<QString>(written);
        managedPath = loadPath;
    }

    TerminalKitConfig config = m_kit.configNew();
    if (!config) {
        deleteFile(managedPath);
        return ConfigurationIssue { QStringLiteral("ghostty_config_new returned nil") };
    }
    const QByteArray path = QFile::encodeName(loadPath);
    m_kit.configLoadFile(config, path.constData());
    m_kit.configFinalize(config);
    const QStringList diagnostics = configDiagnostics(config);
    if (!diagnostics.isEmpty()) {
        m_kit.configFree(config);
        deleteFile(managedPath);
        return ConfigurationIssue { QStringLiteral("ghostty config diagnostics: ") + diagnostics.join(QStringLiteral(" | ")) };
    }
    return PreparedConfig { config, managedPath, rendered };
}

std::variant<QString, TerminalController::ConfigurationIssue> TerminalController::writeGeneratedConfig(const QString& text)
{
    try {
        const QString name = configFilePrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
            + QStringLiteral(".conf");
        const QString path = FilePath::runtimeDirectory() + QLatin1Char('/') + name;
        AtomicFile::write(path, text.toUtf8());
        return path;
    } catch (const Error& error) {
        return ConfigurationIssue { QStringLiteral("failed to write generated ghostty config: ") + error.description() };
    }
}

QStringList TerminalController::configDiagnostics(TerminalKitConfig config)
{
    TerminalMainThread::check("configDiagnostics");
    QStringList messages;
    const quint32 count = m_kit.configDiagnosticsCount(config);
    for (quint32 index = 0; index < count; ++index) {
        if (const char* message = m_kit.configDiagnosticMessage(config, index)) {
            messages.append(QString::fromUtf8(message));
        }
    }
    return messages;
}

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
    if (m_app) {
        m_kit.appUpdateConfig(m_app, prepared.rawValue);
    }
    for (const auto& bridge : m_retainedBridges) {
        if (bridge->rawSurface) {
            m_kit.surfaceUpdateConfig(bridge->rawSurface, prepared.rawValue);
        }
    }
    commitPreparedConfig(std::move(prepared), source);
    if (oldConfig) {
        m_kit.configFree(oldConfig);
    }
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
    return change(source, text, {}, [] { });
}

bool TerminalController::change(const ConfigSource& source, const QString& text, const std::function<void()>& willChange,
    const std::function<void()>& store)
{
    if (source == m_configSource) {
        if (willChange) {
            willChange();
        }
        store();
        m_renderedConfigContents = text;
        return true;
    }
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
    if (scheme == m_effectiveColorScheme) {
        setAppColorScheme(scheme);
        return false;
    }
    const auto [source, text] = effectiveConfigSource(nullptr, nullptr, &scheme);
    const bool changed = change(source, text, willChange, [&] { m_effectiveColorScheme = scheme; });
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
    if (!m_config) {
        return;
    }
    TerminalKitRuntimeConfig runtime;
    runtime.userdata = this;
    runtime.supportsSelectionClipboard = false;
    runtime.wakeupCallback = &TerminalController::wakeupCallback;
    runtime.actionCallback = &TerminalController::actionCallback;
    runtime.readClipboardCallback = &TerminalController::readClipboardCallback;
    runtime.confirmReadClipboardCallback = &TerminalController::confirmReadClipboardCallback;
    runtime.writeClipboardCallback = &TerminalController::writeClipboardCallback;
    runtime.closeSurfaceCallback = &TerminalController::closeSurfaceCallback;
    m_app = m_kit.appNew(&runtime, m_config);
    if (m_app) {
        AppRegistry& registry = appRegistry();
        const std::lock_guard guard(registry.lock);
        registry.kits.insert(m_app, &m_kit);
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
    QByteArray workingDirectory;
    if (configuration.workingDirectory) {
        workingDirectory = QFile::encodeName(*configuration.workingDirectory);
        config.working_directory = workingDirectory.constData();
    }
    coordinator.prepareSurfaceConfig(config, scaleFactor);
    TerminalKitSurface surface = m_kit.surfaceNew(m_app, &config);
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

void TerminalController::releaseBridge(const std::shared_ptr<TerminalCallbackBridge>& bridge)
{
    TerminalMainThread::check("releaseBridge");
    std::erase(m_retainedBridges, bridge);
}

void TerminalController::processWakeup()
{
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
        if (const auto held = weak.lock()) {
            held->processWakeup();
        }
    });
}

bool TerminalController::actionCallback(TerminalKitApp app, TerminalKitTarget target, TerminalKitAction action)
{
    TerminalKit* kit = app ? kitOfApp(app) : nullptr;
    if (!kit || !kit->appUserdata(app) || target.tag != TerminalKitCode::targetSurface || !target.surface) {
        return false;
    }
    auto* bridge = static_cast<TerminalCallbackBridge*>(kit->surfaceUserdata(target.surface));
    if (!bridge) {
        return false;
    }
    TerminalMainThread::run([weak = bridge->weak_from_this(), action, texts = TerminalActionTexts::capture(action)] {
        if (const auto held = weak.lock()) {
            held->handleAction(action, texts);
        }
    });
    return false;
}

bool TerminalController::readClipboardCallback(void* userdata, int, void* state)
{
    auto* bridge = static_cast<TerminalCallbackBridge*>(userdata);
    if (!bridge || !state || !bridge->rawSurface) {
        return false;
    }
    // The clipboard is only touched on the main thread; a request from elsewhere is answered
    // there, later.
    if (!TerminalMainThread::isCurrent()) {
        TerminalMainThread::run([weak = bridge->weak_from_this(), surface = bridge->rawSurface, state] {
            const auto held = weak.lock();
            if (held && held->rawSurface == surface) {
                answerReadRequest(held, state);
            }
        });
        return true;
    }
    return answerReadRequest(bridge->shared_from_this(), state);
}

void TerminalController::confirmReadClipboardCallback(void* userdata, const char* text, void* state, quint32 request)
{
    auto* bridge = static_cast<TerminalCallbackBridge*>(userdata);
    if (!bridge || !text || !state || !bridge->rawSurface) {
        return;
    }
    const QByteArray bytes(text);
    TerminalDebugLog::input(QStringLiteral("clipboard paste confirm request=%1 ").arg(request) + TerminalDebugText::countsText(QString::fromUtf8(bytes)));
    TerminalMainThread::run([weak = bridge->weak_from_this(), surface = bridge->rawSurface, bytes, state, request] {
        const auto held = weak.lock();
        if (!held || held->rawSurface != surface) {
            return;
        }
        auto* asker = held->delegate.as<TerminalSurfaceClipboardConfirmationDelegate>();
        // Nobody to ask is a refusal: text that could run commands never passes unasked.
        auto reply = [weak, surface, bytes, state](bool allowed) {
            const auto bridge = weak.lock();
            if (!bridge || bridge->rawSurface != surface || !bridge->kit) {
                return;
            }
            if (!allowed) {
                bridge->kit->surfaceCompleteClipboardRequest(surface, nullptr, state, false);
                return;
            }
            completeClipboardRequest(*bridge->kit, surface, bytes, state, true);
            TerminalDebugLog::input(QStringLiteral("clipboard paste confirmed"));
        };
        if (!asker) {
            reply(false);
            return;
        }
        asker->terminalSurfaceConfirmClipboard(confirmationReason(request), QString::fromUtf8(bytes), std::move(reply));
    });
}

void TerminalController::writeClipboardCallback(void*, int, const TerminalKitClipboardContent* content, size_t count)
{
    if (count == 0 || !content || !content[0].data) {
        return;
    }
    TerminalMainThread::run([text = QString::fromUtf8(content[0].data)] {
        if (QClipboard* board = clipboard()) {
            board->clear(QClipboard::Clipboard);
            board->setText(text, QClipboard::Clipboard);
        }
    });
}

void TerminalController::closeSurfaceCallback(void* userdata, bool processAlive)
{
    auto* bridge = static_cast<TerminalCallbackBridge*>(userdata);
    if (!bridge) {
        return;
    }
    TerminalMainThread::run([weak = bridge->weak_from_this(), processAlive] {
        if (const auto held = weak.lock()) {
            held->handleClose(processAlive);
        }
    });
}

} // namespace kelvra
