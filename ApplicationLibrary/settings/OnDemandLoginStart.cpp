/*
 * Installs, detects and removes the login start of the tunnel host, either as a systemd user unit
 * with its enabling link or as an autostart entry. apply() is the switch: it picks the kind for
 * the session and installs it, or removes both. Installing resolves the program, writes the new
 * start and only then deletes the other kind, so an error on the way doesn't take away a start
 * that already worked. The state lives entirely in those files, which installed() reads afresh.
 */
#include "ApplicationLibrary/settings/OnDemandLoginStart.h"

#include "ApplicationLibrary/settings/AutostartEntry.h"
#include "ApplicationLibrary/settings/LoginStartError.h"
#include "ApplicationLibrary/settings/LoginStartFolder.h"
#include "Library/core/AtomicFile.h"
#include "Library/core/FileError.h"
#include "Library/tunnel/ExtensionProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kelvra::OnDemandLoginStart {

namespace {

const QString kID = QStringLiteral("com.holvrenta.kelvra.system");
const QString kName = QStringLiteral("Kelvra on-demand rules");

QString unitDirectory() { return loginStartFolder(QStringLiteral("systemd/user")); }

// The program of ExecStart, in double quotes: '%' doubled (specifiers); '$' stays, as
// systemd expands no variables in the program's path, which may hold no quote or backslash.
QString unitProgram(const QString& program)
{
    LoginStartError::refuseControlCharacters(program);
    if (program.contains(QLatin1Char('"')) || program.contains(QLatin1Char('\\')) || program.contains(QLatin1Char('\''))) {
        throw LoginStartError::unsafeForUnit(program);
    }
    return QLatin1Char('"') + QString(program).replace(QLatin1Char('%'), QStringLiteral("%%")) + QLatin1Char('"');
}

// An Environment= assignment in double quotes: C escapes for '\' and '"', '%' doubled; no
// variables are expanded there.
QString unitAssignment(const QString& assignment)
{
    LoginStartError::refuseControlCharacters(assignment);
    QString escaped = assignment;
    // Backslashes are escaped before quotes, or the backslash put in front of a quote would itself
    // be doubled: a"b must become a\"b, while the reverse order gives a\\"b, where the quote ends
    // the value early.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    escaped.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString unitText(const QString& program, const QString& home)
{
    // One arg() call fills all three places at once, so a path that contains "%3" isn't mistaken
    // for a placeholder, as it would be with chained calls.
    QString text = QStringLiteral("[Unit]\nDescription=%1\n\n[Service]\nType=simple\nExecStart=%2 %3\n").arg(kName, unitProgram(program), hostSwitch);
    if (!home.isEmpty()) {
        text += QStringLiteral("Environment=%1\n").arg(unitAssignment(QStringLiteral("KELVRA_HOME=") + home));
    }
    return text + QStringLiteral("\n[Install]\nWantedBy=default.target\n");
}

QString hostProgram(const QString& program)
{
    const QString path = program.isEmpty() ? ExtensionProcess::executablePath() : program;
    if (path.isEmpty()) {
        throw LoginStartError::hostNotFound();
    }
    if (!QDir::isAbsolutePath(path)) {
        throw LoginStartError::notAbsolute(path);
    }
    return path;
}

void removeFile(const QString& path)
{
    // exists() follows links and reports a dangling one as missing, so the isSymLink() test is
    // needed to remove a link whose unit is already gone.
    if ((QFileInfo::exists(path) || QFileInfo(path).isSymLink()) && !QFile::remove(path)) {
        throw FileError::cannotRemove(path);
    }
}

void installUnit(const QString& program)
{
    // The text is made first because it can throw for an unsuitable path or home; at this point
    // nothing has been created on disk.
    const QString text = unitText(program, qEnvironmentVariable("KELVRA_HOME"));
    // Creating default.target.wants also creates the unit directory, which is its parent, so the
    // unit can be written next.
    const QString wants = QFileInfo(unitLinkPath()).absolutePath();
    if (!QDir().mkpath(wants)) {
        throw FileError::cannotCreateDirectory(wants);
    }
    QFile current(unitPath());
    // A unit that can't be opened, for instance because there is none yet, counts as different and
    // is written.
    if (!current.open(QIODevice::ReadOnly) || current.readAll() != text.toUtf8()) {
        current.close();
        AtomicFile::write(unitPath(), text.toUtf8(), AtomicFile::Access::userDefault);
    }
    // Enabled as `systemctl --user enable` enables it: the link in the target's wants.
    const QString target = QStringLiteral("../") + kID + QStringLiteral(".service");
    if (QFileInfo(unitLinkPath()).symLinkTarget() != QFileInfo(unitPath()).absoluteFilePath()) {
        // QFile::link() doesn't overwrite, so a link that leads elsewhere has to go before the new
        // one is made.
        removeFile(unitLinkPath());
        if (!QFile::link(target, unitLinkPath())) {
            throw FileError::cannotOpenForWriting(unitLinkPath(), QStringLiteral("the link cannot be made"));
        }
    }
}

} // namespace

Kind kindForThisSession()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // An unset XDG_RUNTIME_DIR is not an absolute path, so such a session gets the autostart
    // entry.
    const bool managed = QDir::isAbsolutePath(runtime) && QFileInfo::exists(runtime + QStringLiteral("/systemd/private"));
    return managed ? Kind::systemdUnit : Kind::autostartEntry;
}

QString unitPath() { return unitDirectory() + QLatin1Char('/') + kID + QStringLiteral(".service"); }

QString unitLinkPath() { return unitDirectory() + QStringLiteral("/default.target.wants/") + kID + QStringLiteral(".service"); }

QString entryPath() { return AutostartEntry::path(kID); }

std::optional<Kind> installed()
{
    // A unit without its link isn't started at login, so both must exist. If an enabled autostart
    // entry is present as well, the unit is the one reported.
    if (QFileInfo::exists(unitPath()) && QFileInfo::exists(unitLinkPath())) {
        return Kind::systemdUnit;
    }
    if (AutostartEntry::isEnabled(kID)) {
        return Kind::autostartEntry;
    }
    return std::nullopt;
}

void install(Kind kind, const QString& program)
{
    // Throws for a missing or relative program before either kind of start is touched.
    const QString path = hostProgram(program);
    switch (kind) {
    case Kind::systemdUnit:
        installUnit(path);
        AutostartEntry::remove(kID);
        return;
    case Kind::autostartEntry:
        break;
    }
    QStringList command;
    const QString home = qEnvironmentVariable("KELVRA_HOME");
    if (!home.isEmpty()) {
        // The host started at login doesn't inherit this process's environment, so `env` passes
        // the value: env KELVRA_HOME=/tmp/k /opt/kelvra-system --on-demand-at-login.
        command << QStringLiteral("env") << QStringLiteral("KELVRA_HOME=") + home;
    }
    command << path << hostSwitch;
    AutostartEntry::write(kID, kName, command);
    removeFile(unitLinkPath());
    removeFile(unitPath());
}

void remove()
{
    // The link goes first: should removing the unit then fail, the unit is at least no longer
    // enabled.
    removeFile(unitLinkPath());
    removeFile(unitPath());
    AutostartEntry::remove(kID);
}

void apply(bool onDemandOn)
{
    if (onDemandOn) {
        install(kindForThisSession());
    } else {
        remove();
    }
}

} // namespace kelvra::OnDemandLoginStart
