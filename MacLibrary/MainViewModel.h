#pragma once
// The model of the engine window: the page it shows and the two imports that reach it as
// links and files opened with the program (a remote-profile link, a profile file), each
// waiting for the window's global checks to confirm and consume it. Each time the window
// comes on screen it also checks that the program runs from its install folder. Main thread.

#include "ApplicationLibrary/engine/EngineWindowContext.h"
#include "ApplicationLibrary/engine/NavigationPage.h"
#include "ApplicationLibrary/foundation/BaseViewModel.h"
#include "Library/engine/ZovavuRemoteProfileImportLink.h"
#include "Library/storage/RemoteServer.h"
#include "Library/storage/ZovavuProfileContent.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace kelvra {

class EngineWindowPages;
class ExtensionEnvironments;

class MainViewModel : public BaseViewModel {
    Q_OBJECT
    Q_PROPERTY(kelvra::NavigationPage selection READ selection WRITE setSelection NOTIFY selectionChanged)

public:
    static inline const QString remoteProfileHost = QStringLiteral("import-remote-profile");
    static inline const QString profileFileExtension = QStringLiteral("bpf");

    // What the location alert's "Quit" does; standard() shows the program in the file
    // manager and ends the application.
    struct Environment {
        std::function<void(const QString& programPath)> revealInFileManager;
        std::function<void()> terminate;

        static Environment standard();
    };

    explicit MainViewModel(NavigationPage selection, Environment environment = Environment::standard(), QObject* parent = nullptr);

    NavigationPage selection() const { return m_selection; }
    void setSelection(NavigationPage page);
    const std::optional<ZovavuProfileContent>& importProfile() const { return m_importProfile; }
    void setImportProfile(std::optional<ZovavuProfileContent> content);
    const std::optional<ZovavuRemoteProfileImportLink>& importRemoteProfile() const { return m_importRemoteProfile; }
    void setImportRemoteProfile(std::optional<ZovavuRemoteProfileImportLink> link);

    // The three values as the window hands them to everything inside it.
    EngineWindowContext context();

    void onAppear(ExtensionEnvironments& environments);
    // Any activity other than inactive refreshes the environments.
    void onControlActiveStateChange(bool active, ExtensionEnvironments& environments);
    void onSelectionChange(NavigationPage page, ExtensionEnvironments& environments);
    void showSettings();
    // A link or file (as a URL text) the program was asked to open: a remote-profile link
    // (its host exactly "import-remote-profile"), a profile file (extension exactly "bpf",
    // read in the background up to the profile file's size limit), else an alert.
    void handleURL(const QString& url);
    void checkApplicationLocation();
    // The stored remote servers the toolbar's menu offers, read each time the window comes on
    // screen. The list is only an offer: a failed read leaves it empty. Never throws.
    const QList<RemoteServer>& remoteServers() const { return m_remoteServers; }
    QCoro::Task<void> loadRemoteServers(EngineWindowPages& pages);

Q_SIGNALS:
    void selectionChanged(kelvra::NavigationPage page);
    void importProfileChanged();
    void importRemoteProfileChanged();
    void remoteServersChanged();

private:
    QCoro::Task<void> importProfileFile(QString path);

    Environment m_environment;
    NavigationPage m_selection;
    std::optional<ZovavuProfileContent> m_importProfile;
    std::optional<ZovavuRemoteProfileImportLink> m_importRemoteProfile;
    QList<RemoteServer> m_remoteServers;
};

} // namespace kelvra
