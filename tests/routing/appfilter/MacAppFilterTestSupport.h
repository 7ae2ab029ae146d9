#pragma once
// Set-up of the per-application rules editor's tests: stores over files of the test's home,
// the scripted tunnel door, a recorded routing re-application, scripted candidate lists and
// set-up calls; program files and desktop entries made for the test; the editor built on all
// of it and shown offscreen; helpers that find and press its controls by objectName and keep
// its pictures.

#include "ApplicationLibrary/catalog/KelvraAppFilterCandidate.h"
#include "ApplicationLibrary/catalog/KelvraAppFilterStore.h"
#include "ApplicationLibrary/catalog/KelvraRoutingStore.h"
#include "ApplicationLibrary/routing/KelvraAppFilterEditorEnvironment.h"
#include "ApplicationLibrary/routing/KelvraMacAppFilterView.h"
#include "ApplicationLibrary/routing/KelvraAppFilterEditorViewModel.h"
#include "tests/routing/RoutingControls.h"
#include "tests/support/QStringPrinting.h"
#include "tests/support/ScriptedTunnelControl.h"
#include "tests/support/TestSupport.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace kelvra {
class KelvraTextLabel;
}

namespace kelvra::test {

inline constexpr QSize kEditorSize(600, 1000);

// An executable program file (a copy of a real binary, so it is no script) under `directory`.
QString makeProgram(const QString& directory, const QString& name);
// An executable script starting with "#!".
QString makeScript(const QString& directory, const QString& name);
// A desktop entry "<id>" under `applications` whose Exec line starts `program`.
QString makeDesktopEntry(const QString& applications, const QString& id, const QString& name, const QString& program);

// A rule the catalog makes for the program at `path`.
KelvraAppFilterRule inspectedProgramRule(const QString& path, KelvraAppFilterAction action);
// An executable rule written by hand, for the texts of rows (nothing is read from disk).
KelvraAppFilterRule handRule(const QString& name, const QString& path, KelvraAppFilterAction action);
KelvraAppFilterPolicy policyOf(QList<KelvraAppFilterRule> rules);
// The candidate the catalog lists for the program at `path`.
KelvraAppFilterCandidate programCandidate(const QString& path);

// A rules file the test wants the store to find is written before the fixture is made.
class MacAppFilterFixture {
public:
    MacAppFilterFixture();
    ~MacAppFilterFixture();

    KelvraAppFilterStore& store() { return *m_store; }
    KelvraRoutingStore& routing() { return *m_routing; }
    ScriptedTunnelControl& tunnel() { return m_tunnel; }
    KelvraAppFilterEditorEnvironment& environment() { return m_environment; }
    // A temporary folder of the test (programs, desktop entries).
    QString folder() const { return m_folder.path(); }

    // The tunnel connected (3) since a fresh date, with this report of the tunnel service.
    void connect(std::optional<KelvraAppFilterStatus> report = std::nullopt);
    // Saves the policy through the store.
    void saveRules(QList<KelvraAppFilterRule> rules);
    // The routing policy in force.
    void setRoutingMode(KelvraRoutingMode mode, std::optional<KelvraDirectCountry> country = std::nullopt);

    // The editor over this fixture, shown at kEditorSize; its back action counts in backCount.
    KelvraMacAppFilterView& open();
    KelvraMacAppFilterView& view() { return *m_view; }
    KelvraAppFilterEditorViewModel& model() { return m_view->model(); }
    // Waits until no operation runs and the candidates are loaded.
    bool settle();

    // What the editor asked of its collaborators.
    int backCount = 0;
    QList<KelvraRoutingPolicy> applied;
    int saves = 0;
    QStringList setUpCalls;
    KelvraAppFilterEditorEnvironment::Candidates candidates;

private:
    QTemporaryDir m_folder;
    std::unique_ptr<KelvraAppFilterStore> m_store;
    std::unique_ptr<KelvraRoutingStore> m_routing;
    ScriptedTunnelControl m_tunnel;
    KelvraAppFilterEditorEnvironment m_environment;
    std::unique_ptr<KelvraMacAppFilterView> m_view;
};

// The number of calls of the door named `call`.
int callCount(const ScriptedTunnelControl& tunnel, const QString& call);

} // namespace kelvra::test
