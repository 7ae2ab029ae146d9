/*
 * Ties the general autostart functions to one fixed entry id, so that asking, writing and removing
 * all concern the same desktop entry.
 */
#include "ApplicationLibrary/settings/LoginItem.h"

#include "ApplicationLibrary/settings/AutostartEntry.h"

#include <QCoreApplication>

namespace kelvra::LoginItem {

namespace {

const QString kEntryID = QStringLiteral("com.holvrenta.kelvra");
const QString kLoginSwitch = QStringLiteral("--launched-at-login");

} // namespace

QString entryPath() { return AutostartEntry::path(kEntryID); }

bool isEnabled() { return AutostartEntry::isEnabled(kEntryID); }

void registerItem(const QString& program)
{
    // applicationFilePath() needs an existing QCoreApplication, so the default works only once
    // that has been created.
    const QString executable = program.isEmpty() ? QCoreApplication::applicationFilePath() : program;
    AutostartEntry::write(kEntryID, QStringLiteral("Kelvra"), { executable, kLoginSwitch });
}

void unregisterItem() { AutostartEntry::remove(kEntryID); }

} // namespace kelvra::LoginItem
