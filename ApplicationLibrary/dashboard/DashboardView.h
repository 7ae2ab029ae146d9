#pragma once
// The engine window's dashboard page. It owns the page's view model and card
// configuration and shows, first match winning: the tunnel host's installation form while
// the host is missing; the remote dashboard while a remote engine is controlled; a
// progress indicator while the tunnel configuration or the view model loads; the local
// dashboard once a tunnel configuration is loaded; the configuration's installation form
// when none is installed. It also offers a waiting remote-profile import in the "Import
// Profile" sheet, reloads when the window becomes active, and reads the cards again when
// the window's card version rises.

#include "ApplicationLibrary/foundation/PlatformSheet.h"
#include "ApplicationLibrary/engine/EngineWindowContext.h"

#include <QPointer>
#include <QWidget>

class QStackedLayout;

namespace kelvra {

class DashboardCardConfiguration;
class DashboardViewModel;
class ExtensionEnvironments;

class DashboardView : public QWidget {
    Q_OBJECT

public:
    enum class Content { installSystemExtension, remote, loading, active, installProfile };
    Q_ENUM(Content)

    DashboardView(ExtensionEnvironments& environments, EngineWindowContext context = {}, QWidget* parent = nullptr);

    DashboardViewModel* coordinator() const { return m_coordinator; }
    DashboardCardConfiguration* cardConfiguration() const { return m_cardConfiguration; }
    Content content() const { return m_content; }
    QWidget* contentWidget() const { return m_contentWidget; }
    PlatformSheet* importSheet() const { return m_importSheet; }

    // Shows what the state calls for now.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    Content chooseContent() const;
    QWidget* makeContent(Content content);
    void presentImport();

    ExtensionEnvironments& m_environments;
    EngineWindowContext m_context;
    DashboardViewModel* m_coordinator;
    DashboardCardConfiguration* m_cardConfiguration;
    QStackedLayout* m_stack;
    Content m_content = Content::loading;
    QPointer<QWidget> m_contentWidget;
    QPointer<QObject> m_contentProfile;
    QPointer<PlatformSheet> m_importSheet;
    bool m_built = false;
};

} // namespace kelvra
