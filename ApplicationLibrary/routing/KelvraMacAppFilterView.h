#pragma once
// The per-application rules editor: the top bar with its back button; the save header
// (Save, Save and apply now, progress, error and notice); and a scrolling column at most
// 640 pixels wide with the routing mode, the status panel, the recovery of an unreadable
// rules file, the search field, "Add app…" and "Add program…", the configured rules, the
// programs and applications on offer, and the limitations. The home screen builds it from
// its strings and the environment and closes it from `onBack`.
//
// Each showing reloads the draft, the candidates and the status and starts the status poll;
// hiding ends the poll. Rows are kept and updated in place: a search keystroke only shows
// and hides them.

#include "ApplicationLibrary/localization/KelvraStrings.h"
#include "ApplicationLibrary/routing/KelvraMacAppFilterEnvironment.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>

class QFileDialog;
class QLineEdit;
class QVBoxLayout;

namespace kelvra {

class KelvraCompactSecondaryButton;
class KelvraConfirmDialog;
class KelvraMacAppFilterCandidateRow;
class KelvraMacAppFilterLimitations;
class KelvraMacAppFilterRuleRow;
class KelvraMacAppFilterStatusPanel;
class KelvraMacAppFilterViewModel;
class KelvraPrimaryButton;
class KelvraProgressLine;
class KelvraScreenTopBar;
class KelvraSecondaryButton;
class KelvraTextLabel;

class KelvraMacAppFilterView : public QWidget {
    Q_OBJECT

public:
    static constexpr int maximumColumnWidth = 640;
    static constexpr int horizontalPadding = 24;
    static constexpr int columnSpacing = 18;

    KelvraMacAppFilterView(KelvraStrings strings, KelvraMacAppFilterEnvironment environment, std::function<void()> onBack,
        QWidget* parent = nullptr);
    ~KelvraMacAppFilterView() override;

    KelvraMacAppFilterViewModel& model() const { return *m_model; }
    // The confirmation shown now (delete or discard), if any.
    KelvraConfirmDialog* confirmation() const;
    // The file panel of "Add app…" or "Add program…" while it is open.
    QFileDialog* openPanel() const;

    // "Add app…" and "Add program…".
    void chooseApplication();
    void chooseProgram();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildColumn();
    QWidget* buildModeSection();
    QWidget* buildUnreadableSection();
    QWidget* buildSearchField();
    QWidget* buildAddButtons();
    QWidget* buildRulesSection();
    QWidget* buildProgramsSection();
    QWidget* buildApplicationsSection();
    void connectModel();

    void retranslate();
    void refreshHeader();
    void refreshMode();
    void refreshStatus();
    void refreshUnreadable();
    void refreshEditable();
    void refreshRules();
    void refreshRuleVisibility();
    void rebuildCandidates();
    void refreshCandidateVisibility();
    void refreshConfirmations();
    // A destructive confirmation named `name`, its buttons `name`.confirm and `name`.cancel.
    KelvraConfirmDialog* openConfirmation(const QString& name, const QString& title, const QString& confirmTitle,
        const QString& cancelTitle, void (KelvraMacAppFilterViewModel::*onConfirm)(),
        void (KelvraMacAppFilterViewModel::*onDismiss)());
    void openPanel(QFileDialog* panel);

    KelvraStrings m_strings;
    KelvraMacAppFilterViewModel* m_model;
    KelvraScreenTopBar* m_topBar;

    KelvraPrimaryButton* m_save = nullptr;
    KelvraSecondaryButton* m_saveApply = nullptr;
    KelvraProgressLine* m_progress = nullptr;
    KelvraTextLabel* m_error = nullptr;
    KelvraTextLabel* m_notice = nullptr;

    KelvraTextLabel* m_modeTitle = nullptr;
    KelvraTextLabel* m_modeExplanation = nullptr;
    KelvraTextLabel* m_modeNote = nullptr;
    KelvraMacAppFilterStatusPanel* m_statusPanel = nullptr;
    QWidget* m_unreadable = nullptr;
    KelvraTextLabel* m_unreadableText = nullptr;
    KelvraCompactSecondaryButton* m_startOver = nullptr;
    QLineEdit* m_search = nullptr;
    KelvraCompactSecondaryButton* m_addApp = nullptr;
    KelvraCompactSecondaryButton* m_addProgram = nullptr;

    KelvraTextLabel* m_rulesHeading = nullptr;
    KelvraTextLabel* m_noRules = nullptr;
    QVBoxLayout* m_ruleList = nullptr;
    QHash<QUuid, KelvraMacAppFilterRuleRow*> m_ruleRows;
    QList<QUuid> m_ruleOrder;

    QWidget* m_programsSection = nullptr;
    KelvraTextLabel* m_programsHeading = nullptr;
    KelvraTextLabel* m_terminalNote = nullptr;
    QVBoxLayout* m_programList = nullptr;
    KelvraTextLabel* m_applicationsHeading = nullptr;
    KelvraTextLabel* m_applicationsState = nullptr;
    QWidget* m_applicationRows = nullptr;
    QVBoxLayout* m_applicationList = nullptr;
    QList<KelvraMacAppFilterCandidateRow*> m_candidateRows;

    KelvraMacAppFilterLimitations* m_limitations = nullptr;
    QPointer<KelvraConfirmDialog> m_deleteDialog;
    QPointer<KelvraConfirmDialog> m_discardDialog;
    QPointer<QFileDialog> m_panel;
};

} // namespace kelvra
