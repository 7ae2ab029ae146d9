#pragma once
// The page of one Tailscale endpoint of the engine: its backend state, this device, the exit
// node, the login link while the endpoint waits for one, and every user of the tailnet with
// their devices (badges, a context menu to connect by SSH). It reads the status view model
// on every change and closes itself when its endpoint leaves the status. Opened for a tag
// with TailscaleEndpointView::open (the tools page's entry point).

#include "ApplicationLibrary/tailscale/TailscaleStatusRecords.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace kelvra {

class GroupedForm;
class TailscaleSSHLauncher;
class TailscaleStatusViewModel;

class TailscaleEndpointView : public QWidget {
    Q_OBJECT

public:
    TailscaleEndpointView(TailscaleStatusViewModel* model, QString endpointTag, QWidget* parent = nullptr);

    // Pushes the page of `endpointTag` onto the navigation stack `from` is shown in.
    static void open(QWidget* from, TailscaleStatusViewModel* model, const QString& endpointTag);
    // Only http and https links are offered and opened.
    static bool opensAuthURL(const QString& authURL);

    TailscaleSSHLauncher* launcher() const { return m_launcher; }

private:
    void rebuild();
    QWidget* statusSection(const TailscaleEndpointData& endpoint);
    QWidget* groupSection(const TailscaleEndpointData& endpoint, const TailscaleUserGroupData& group);
    QWidget* peerRow(const TailscaleEndpointData& endpoint, const TailscalePeerData& peer);
    void push(QWidget* page);

    QPointer<TailscaleStatusViewModel> m_model;
    QString m_endpointTag;
    TailscaleSSHLauncher* m_launcher;
    QVBoxLayout* m_layout;
    GroupedForm* m_form = nullptr;
    bool m_hadEndpoint = false;
};

} // namespace kelvra
