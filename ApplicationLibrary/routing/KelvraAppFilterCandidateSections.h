#pragma once
// The per-application rules editor's offers: "Command-line programs" with its note (only
// while a program is on offer) and "Applications" with its loading or empty-state text, one
// row per candidate with its action menu. Rows are made when the lists are read and only
// shown or hidden as the draft and the search change. It follows the editor's view model by
// itself.

#include "ApplicationLibrary/localization/KelvraStrings.h"

#include <QList>
#include <QWidget>

class QVBoxLayout;

namespace kelvra {

class KelvraAppFilterCandidateRow;
class KelvraAppFilterEditorViewModel;
class KelvraTextLabel;

class KelvraAppFilterCandidateSections : public QWidget {
    Q_OBJECT

public:
    // `strings` gives the loading and empty-state texts.
    KelvraAppFilterCandidateSections(KelvraAppFilterEditorViewModel& model, KelvraStrings strings, QWidget* parent = nullptr);

    void refresh();
    void retranslate();

private:
    QWidget* buildPrograms();
    QWidget* buildApplications();
    void rebuild();
    void refreshEditable();

    KelvraAppFilterEditorViewModel& m_model;
    KelvraStrings m_strings;
    QWidget* m_programs = nullptr;
    KelvraTextLabel* m_programsHeading = nullptr;
    KelvraTextLabel* m_terminalNote = nullptr;
    QVBoxLayout* m_programList = nullptr;
    KelvraTextLabel* m_applicationsHeading = nullptr;
    KelvraTextLabel* m_applicationsState = nullptr;
    QVBoxLayout* m_applicationList = nullptr;
    QList<KelvraAppFilterCandidateRow*> m_rows;
};

} // namespace kelvra
