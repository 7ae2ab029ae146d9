#pragma once
// Where remote control finds its files and address, on both ends. Each value is an
// environment variable, else a user default, else empty:
//   caFile       KELVRA_REMOTE_CA_FILE / "remote_control_ca_file": a PEM file of extra CAs
//                that a remote engine's certificate may chain to (besides the system's)
//   listenAddress KELVRA_REMOTE_CONTROL_LISTEN / "remote_control_listen": "host:port" on
//                which kelvra-system accepts remote control; empty (the default) is off
//   certificateFile, keyFile  KELVRA_REMOTE_CONTROL_CERT / "remote_control_certificate",
//                KELVRA_REMOTE_CONTROL_KEY / "remote_control_key": the listener's PEM files
// The listener's secret is kept in the Secret Service (secretService()/secretAccount(), one
// item per home).

#include <QString>

namespace kelvra::RemoteControlSettings {

QString caFile();
QString listenAddress();
QString certificateFile();
QString keyFile();

QString secretService();
QString secretAccount();

} // namespace kelvra::RemoteControlSettings
