#pragma once
// The "Packet Tunnel" settings page: a switch for each packet-tunnel option the system
// offers, written through at once and applied by restarting a running tunnel, and Reset.

#include "ApplicationLibrary/settings/PacketTunnelCapabilities.h"
#include "ApplicationLibrary/settings/PreferenceSwitchesView.h"

#include <QStringList>

namespace kelvra {

class TunnelControl;

class PacketTunnelView : public PreferenceSwitchesView {
    Q_OBJECT

public:
    explicit PacketTunnelView(TunnelControl& tunnel, PacketTunnelCapabilities capabilities = {}, QWidget* parent = nullptr);

    // The English keys of every option's description paragraphs, whatever the system offers.
    static QStringList descriptionTexts();
};

} // namespace kelvra
