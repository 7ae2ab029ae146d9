#pragma once
// A fixture that points the tunnel control at the built kelvra-system, stores engine
// profiles and leaves no host running after a test.

#include "Library/storage/KelvraTunnelState.h"

#include <QString>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <memory>

namespace kelvra::test {

class TunnelTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Stores a profile with this content and makes it the selected one; returns its id.
    qint64 selectProfile(const QString& configuration, const QString& name = QStringLiteral("test"));
    // The product's prepared record of a region (in the Netherlands) for the configuration of
    // the selected profile.
    void setPrepared(const QString& regionID);
    // True once no kelvra-system answers on this home's socket.
    bool hostGone(std::chrono::milliseconds timeout = std::chrono::seconds(8));
    bool hostAnswers();

    // A listener on 127.0.0.1 that accepts connections, and a port nothing listens on.
    std::unique_ptr<QTcpServer> listener();
    static quint16 closedPort();
};

// A configuration with socks outbounds to the given loopback ports, a selector "proxy" and
// a urltest group "auto" over them, and a clash-mode rule.
QString loopbackConfiguration(quint16 alivePort, quint16 deadPort);

} // namespace kelvra::test
