#pragma once
// Process-wide set-up of the tunnel engine: where it keeps its files and how it runs.
//
// Every process that uses the engine calls ZovavuSetup once before anything else of it.
// Paths may be relative; they are taken against the current directory at set-up time and
// kept absolute. The base path is required: relative paths inside a configuration (such as
// a local rule set's "path") are read against it, so set-up creates it (with missing
// parents, mode 0700) when it does not exist yet. The working, temporary and report paths
// are only checked (what exists there must be a directory): whatever first writes in one
// makes it (a report makes its own), since a process that writes nothing there, such as
// the profile probe's child, would pay for making and removing each directory on a disk
// that syncs its metadata. An existing directory keeps its mode.

#include "Library/engine/ZovavuError.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace kelvra {

struct ZovavuSetupOptions {
    QString basePath;
    QString workingPath;
    QString tempPath;
    QString reportPath;
    bool debug = false;
    bool oomKillerEnabled = false;
    bool oomKillerDisabled = false;
    // Lines the engine's log keeps for command clients; 0 keeps the engine's default.
    qint32 logMaxLines = 0;
    // Names the process in crash reports ("Application", "IsolatedProfileProbe").
    QString crashReportSource;

    bool operator==(const ZovavuSetupOptions&) const = default;
};

// Creates the base directory, checks the others and records the options. Returns the error
// (code setupFailed, naming the directory and the cause) when one cannot be had, and then keeps the
// previous set-up; returns nothing on success. Callers only log a failure.
std::optional<ZovavuError> ZovavuSetup(const ZovavuSetupOptions& options);

// The options of the last successful set-up with absolute paths; empty options before it.
ZovavuSetupOptions ZovavuCurrentSetup();

} // namespace kelvra
