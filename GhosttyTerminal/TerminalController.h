#pragma once
// Owns the terminal kit's application and the kit configuration all its surfaces use. It
// turns a configuration source, the host's configuration lines and a light/dark theme into
// configuration text, writes generated text to a file of its own in the runtime directory,
// has the kit load and check it, and keeps the application and every surface on the same
// configuration when the theme, the lines or the colour scheme change. Its wake-ups tick the
// application on the main thread; the kit's other runtime callbacks are TerminalKitRuntime's.
//
// Hold it in a std::shared_ptr: the kit's callbacks reach it through a weak reference.

#include "GhosttyTerminal/TerminalColorScheme.h"
#include "GhosttyTerminal/TerminalConfiguration.h"
#include "GhosttyTerminal/TerminalKitTypes.h"
#include "GhosttyTerminal/TerminalSurfaceOptions.h"
#include "GhosttyTerminal/TerminalTheme.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace kelvra {

class TerminalCallbackBridge;
class TerminalKit;
class TerminalSurfaceCoordinator;

class TerminalController : public std::enable_shared_from_this<TerminalController> {
public:
    // Where the base configuration comes from. `none` is the built-in default; it is
    // prepared like `generated` with the default text but stays a source of its own.
    struct ConfigSource {
        enum class Kind { none, file, generated };
        Kind kind = Kind::none;
        QString text; // the path of `file`, the contents of `generated`

        static ConfigSource none() { return {}; }
        static ConfigSource file(const QString& path) { return { Kind::file, path }; }
        static ConfigSource generated(const QString& contents) { return { Kind::generated, contents }; }

        friend bool operator==(const ConfigSource&, const ConfigSource&) = default;
    };

    struct ConfigurationIssue {
        QString description;
    };

    TerminalController(ConfigSource source, TerminalTheme theme, TerminalConfiguration configuration,
        TerminalKit& kit = defaultKit());
    // The default base configuration and theme.
    explicit TerminalController(TerminalKit& kit = defaultKit());
    TerminalController(const TerminalConfiguration& baseConfiguration, TerminalTheme theme,
        TerminalKit& kit = defaultKit());
    // `file` with the path, `none` without one.
    TerminalController(const std::optional<QString>& configFilePath, TerminalTheme theme,
        TerminalKit& kit = defaultKit());
    ~TerminalController();
    TerminalController(const TerminalController&) = delete;
    TerminalController& operator=(const TerminalController&) = delete;

    TerminalKit& kit() const { return m_kit; }
    TerminalKitApp app() const { return m_app; }
    const ConfigSource& configSource() const { return m_configSource; }
    const QString& renderedConfigContents() const { return m_renderedConfigContents; }
    const std::optional<QString>& lastConfigurationIssue() const { return m_lastConfigurationIssue; }
    const TerminalConfiguration& terminalConfiguration() const { return m_terminalConfiguration; }
    const TerminalTheme& theme() const { return m_theme; }
    TerminalColorScheme effectiveColorScheme() const { return m_effectiveColorScheme; }
    // The generated file in use; absent for a `file` source.
    const std::optional<QString>& managedConfigPath() const { return m_managedConfigPath; }

    // Run on the main thread after each wake-up tick, and the gate before it; installed and
    // cleared by the surface coordinator.
    std::function<void()> onWakeup;
    std::function<bool()> shouldProcessWakeup;

    // Each answers whether the controller now uses the requested value. `willChange` runs
    // once, before the first field changes, and only when the change goes ahead.
    bool updateColorScheme(TerminalColorScheme scheme, const std::function<void()>& willChange = {});
    bool updateTheme(const TerminalTheme& theme, const std::function<void()>& willChange = {});
    bool updateConfiguration(const TerminalConfiguration& configuration, const std::function<void()>& willChange = {});
    bool updateConfigSource(const ConfigSource& source);
    void tick();

    // Surfaces, for the surface coordinator.
    TerminalKitSurface makeSurface(const std::shared_ptr<TerminalCallbackBridge>& bridge,
        const TerminalSurfaceOptions& configuration, TerminalSurfaceCoordinator& coordinator, double scaleFactor);
    void releaseBridge(const std::shared_ptr<TerminalCallbackBridge>& bridge);
    const std::vector<std::shared_ptr<TerminalCallbackBridge>>& retainedBridges() const { return m_retainedBridges; }

    // The main-thread body of the kit's wake-up callback.
    void processWakeup();

    static TerminalKit& defaultKit();

private:
    struct PreparedConfig {
        TerminalKitConfig rawValue = nullptr;
        std::optional<QString> managedConfigPath;
        QString renderedContents;
    };
    using Preparation = std::variant<PreparedConfig, ConfigurationIssue>;

    Preparation prepareConfig(const ConfigSource& source);
    void applyPreparedConfig(PreparedConfig prepared, const ConfigSource& source);
    void commitPreparedConfig(PreparedConfig prepared, const ConfigSource& source);
    void loadInitialConfig(const ConfigSource& source);
    bool reconcileConfiguration();
    std::pair<ConfigSource, QString> effectiveConfigSource(const TerminalTheme* theme = nullptr,
        const TerminalConfiguration* configuration = nullptr, const TerminalColorScheme* scheme = nullptr) const;
    void recordIssue(const ConfigurationIssue& issue);
    void createApp();
    // The shared steps of the theme, configuration and colour-scheme changes: prepares the
    // computed source when it differs, then runs `willChange`, `store` and the commit.
    bool change(const ConfigSource& source, const QString& text, const std::function<void()>& willChange,
        const std::function<void()>& store);
    void setAppColorScheme(TerminalColorScheme scheme);

    static void wakeupCallback(void* userdata);

    TerminalKit& m_kit;
    TerminalKitApp m_app = nullptr;
    TerminalKitConfig m_config = nullptr;
    std::vector<std::shared_ptr<TerminalCallbackBridge>> m_retainedBridges;
    ConfigSource m_configSource;
    std::optional<QString> m_managedConfigPath;
    QString m_renderedConfigContents;
    std::optional<QString> m_lastConfigurationIssue;
    ConfigSource m_baseConfigSource;
    QString m_baseConfigTemplate;
    TerminalConfiguration m_terminalConfiguration;
    TerminalTheme m_theme;
    TerminalColorScheme m_effectiveColorScheme = TerminalColorScheme::light;
};

size_t qHash(const TerminalController::ConfigSource& source, size_t seed = 0);

} // namespace kelvra
