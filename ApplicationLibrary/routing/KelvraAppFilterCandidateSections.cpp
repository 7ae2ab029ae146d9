/*
 * Shows the model's candidates as two lists of rows and keeps them in step with the draft, the
 * search and the busy state. The work is split by cost: rebuild() replaces the rows when the
 * candidate lists change, refresh() shows or hides the existing ones, and refreshEditable()
 * switches their menu buttons. The three share m_rows, which holds the rows of both lists
 * together. A choice made in a row goes straight to the model's adding part, and the row
 * disappears once the changed draft covers its candidate.
 */
#include "ApplicationLibrary/routing/KelvraAppFilterCandidateSections.h"

#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"
#include "ApplicationLibrary/routing/KelvraAppFilterCandidateRow.h"
#include "ApplicationLibrary/routing/KelvraAppFilterEditorViewModel.h"
#include "ApplicationLibrary/routing/KelvraAppFilterPanel.h"
#include "ApplicationLibrary/routing/KelvraAppFilterWords.h"
#include "ApplicationLibrary/routing/KelvraMacAppFilterView.h"

#include <QSet>
#include <QVBoxLayout>

namespace kelvra {

using Panel = KelvraAppFilterPanel;

KelvraAppFilterCandidateSections::KelvraAppFilterCandidateSections(KelvraAppFilterEditorViewModel& model, KelvraStrings strings,
    QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_strings(std::move(strings))
{
    // The two sections sit in the editor's column with its spacing.
    QVBoxLayout* layout = Panel::plainColumn(this, KelvraMacAppFilterView::columnSpacing);
    // Both sections have to exist before the calls at the end of the constructor, since
    // retranslate() and refresh() write to the labels made here.
    layout->addWidget(buildPrograms());
    layout->addWidget(buildApplications());

    // A changed draft, search or loading state alters only what is visible, so it runs refresh()
    // and keeps the rows. Only new candidate lists need rebuild(). The working state and the
    // environment decide whether rules may be edited, so they touch just the buttons.
    const auto refreshNow = [this] { refresh(); };
    connect(&m_model.rules(), &KelvraAppFilterDraft::draftChanged, this, refreshNow);
    connect(&m_model, &KelvraAppFilterEditorViewModel::searchChanged, this, refreshNow);
    connect(&m_model.adding(), &KelvraAppFilterAdding::loadingAppsChanged, this, refreshNow);
    connect(&m_model.adding(), &KelvraAppFilterAdding::candidatesChanged, this, [this] { rebuild(); });
    connect(&m_model.work(), &KelvraAppFilterWork::workingChanged, this, [this] { refreshEditable(); });
    connect(&m_model, &KelvraAppFilterEditorViewModel::environmentChanged, this, [this] { refreshEditable(); });
    // There are no rows yet, so this call sets the headings; the rows made by rebuild() put in
    // their own texts as they are constructed.
    retranslate();
    rebuild();
}

QWidget* KelvraAppFilterCandidateSections::buildPrograms()
{
    m_programs = new QWidget;
    m_programs->setObjectName(QStringLiteral("kelvra.macAppFilter.programs"));
    QVBoxLayout* layout = Panel::plainColumn(m_programs, 6);
    m_programsHeading =
        Panel::label(KelvraTypography::sectionTitle(), KelvraColors::textPrimary(), QStringLiteral("kelvra.macAppFilter.programs.title"));
    m_terminalNote =
        Panel::label(KelvraTypography::body(), KelvraColors::textSecondary(), QStringLiteral("kelvra.macAppFilter.programs.note"));
    // The rows get a container of their own, so rebuild() can append to its layout without regard
    // to the heading and the note above.
    auto* rows = new QWidget;
    m_programList = Panel::plainColumn(rows, 0);
    layout->addWidget(m_programsHeading);
    layout->addWidget(m_terminalNote);
    layout->addWidget(rows);
    return m_programs;
}

QWidget* KelvraAppFilterCandidateSections::buildApplications()
{
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("kelvra.macAppFilter.applications"));
    QVBoxLayout* layout = Panel::plainColumn(section, 6);
    m_applicationsHeading = Panel::label(
        KelvraTypography::sectionTitle(), KelvraColors::textPrimary(), QStringLiteral("kelvra.macAppFilter.applications.title"));
    m_applicationsState =
        Panel::label(KelvraTypography::body(), KelvraColors::textSecondary(), QStringLiteral("kelvra.macAppFilter.applications.state"));
    auto* rows = new QWidget;
    m_applicationList = Panel::plainColumn(rows, 0);
    layout->addWidget(m_applicationsHeading);
    layout->addWidget(m_applicationsState);
    layout->addWidget(rows);
    return section;
}

void KelvraAppFilterCandidateSections::retranslate()
{
    using Words = KelvraAppFilterWords;
    m_programsHeading->setText(Words::localized(Words::programs));
    m_terminalNote->setText(Words::localized(Words::terminalNote));
    m_applicationsHeading->setText(Words::localized(Words::applications));
    for (KelvraAppFilterCandidateRow* row : std::as_const(m_rows)) {
        row->retranslate();
    }
    refresh();
}

void KelvraAppFilterCandidateSections::rebuild()
{
    // Deleting a row also takes it out of its layout, and the list is cleared at once so that no
    // later loop meets a deleted row.
    qDeleteAll(m_rows);
    m_rows.clear();
    const auto add = [this](const KelvraAppFilterCandidate& candidate, QVBoxLayout* list) {
        auto* row = new KelvraAppFilterCandidateRow(candidate);
        // With the adding part as context, the connection ends when either that part or the row is
        // destroyed.
        connect(row, &KelvraAppFilterCandidateRow::chosen, &m_model.adding(),
            [this](const KelvraAppFilterCandidate& chosen, KelvraAppFilterAction action) { m_model.adding().addCandidate(chosen, action); });
        list->addWidget(row);
        m_rows.append(row);
    };
    for (const KelvraAppFilterCandidate& candidate : m_model.adding().programs()) {
        add(candidate, m_programList);
    }
    for (const KelvraAppFilterCandidate& candidate : m_model.adding().installed()) {
        add(candidate, m_applicationList);
    }
    // New rows start enabled and know nothing of the search, so both states are applied again
    // here.
    refreshEditable();
    refresh();
}

void KelvraAppFilterCandidateSections::refresh()
{
    // Rows are matched by candidate id, and one set serves both lists because m_rows mixes them.
    // With 40 rows and a search that leaves 1 program and 2 applications, the set holds up to 3
    // ids and the other rows are hidden.
    QSet<QString> offered;
    const QList<KelvraAppFilterCandidate> programs = m_model.filteredPrograms();
    const QList<KelvraAppFilterCandidate> applications = m_model.filteredApplications();
    for (const KelvraAppFilterCandidate& candidate : programs) {
        offered.insert(candidate.id());
    }
    for (const KelvraAppFilterCandidate& candidate : applications) {
        offered.insert(candidate.id());
    }
    for (KelvraAppFilterCandidateRow* row : std::as_const(m_rows)) {
        Panel::setShown(row, offered.contains(row->candidate().id()));
    }
    // The whole programs section goes, heading and note included, when nothing in it is on offer.
    // The applications section stays and explains itself through its state text.
    Panel::setShown(m_programs, !programs.isEmpty());
    const bool loading = m_model.adding().loadingApps();
    // While loading, the loading text shows even above rows already listed. Afterwards the text
    // shows only when no application is left, which includes a search that matches none and a
    // draft that covers them all.
    m_applicationsState->setText(loading ? m_strings.appFilter.loading : m_strings.appFilter.noAppsFound);
    Panel::setShown(m_applicationsState, loading || applications.isEmpty());
}

void KelvraAppFilterCandidateSections::refreshEditable()
{
    const bool editable = m_model.canEditRules();
    for (KelvraAppFilterCandidateRow* row : std::as_const(m_rows)) {
        row->setEditable(editable);
    }
}

} // namespace kelvra
