#pragma once
// The per-application rules editor: the top bar with its back button; the save header
// (KelvraAppFilterSaveHeader); and a scrolling column at most 640 pixels wide with the
// routing mode, the status panel, the recovery of an unreadable rules file, the search
// field, "Add app…" and "Add program…", the configured rules (KelvraAppFilterRuleList), the
// programs and applications on offer (KelvraAppFilterCandidateSections), and the
// limitations. The home screen builds it from its strings and the environment and closes it
// from `onBack`. The sections follow the view model by themselves; the editor keeps the
// confirmations and the file panels.
//
// Each showing reloads the draft, the candidates and the status and starts the status poll;
// hiding ends the poll.

#include "ApplicationLibrary/localization/KelvraStrings.h"
#include "ApplicationLibrary/routing/KelvraAppFilterEditorEnvironment.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QFileDialog;
class QLineEdit;

namespace kelvra {

class KelvraAppFilterCandidateSections;
class KelvraAppFilterEditorViewModel;
class KelvraAppFilterLimitations;
class KelvraAppFilterModeSection;
class KelvraAppFilterRuleList;
class KelvraAppFilterSaveHeader;
class KelvraAppFilterStatusPanel;
class KelvraCompactSecondaryButton;
class KelvraConfirmDialog;
class KelvraScreenTopBar;
class KelvraTextLabel;

class KelvraMacAppFilterView : public QWidget {
    Q_OBJECT

public:
    static constexpr int maximumColumnWidth = 640;
    static constexpr int horizontalPadding = 24;
    static constexpr int columnSpacing = 18;

    KelvraMacAppFilterView(KelvraStrings strings, KelvraAppFilterEditorEnvironment environment, std::function<void()> onBack,
        QWidget* parent = nullptr);
    ~KelvraMacAppFilterView() override;

    KelvraAppFilterEditorViewModel& model() const { return *m_model; }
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
    QWidget* buildColumn();
    QWidget* buildUnreadableSection();
    QWidget* buildSearchField();
    QWidget* buildAddButtons();
    void connectModel();

    void retranslate();
    void refreshStatus();
    void refreshUnreadable();
    void refreshEditable();
    void refreshConfirmations();
    // A destructive confirmation named `name`, its buttons `name`.confirm and `name`.cancel;
    // the answers reach `receiver` while it lives.
    KelvraConfirmDialog* openConfirmation(const QString& name, const QString& title, const QString& confirmTitle,
        const QString& cancelTitle, QObject* receiver, std::function<void()> onConfirm, std::function<void()> onDismiss);
    void openPanel(QFileDialog* panel);

    KelvraStrings m_strings;
    KelvraAppFilterEditorViewModel* m_model;
    KelvraScreenTopBar* m_topBar;
    KelvraAppFilterSaveHeader* m_header = nullptr;
    KelvraAppFilterModeSection* m_mode = nullptr;
    KelvraAppFilterStatusPanel* m_statusPanel = nullptr;
    QWidget* m_unreadable = nullptr;
    KelvraTextLabel* m_unreadableText = nullptr;
    KelvraCompactSecondaryButton* m_startOver = nullptr;
    QLineEdit* m_search = nullptr;
    KelvraCompactSecondaryButton* m_addApp = nullptr;
    KelvraCompactSecondaryButton* m_addProgram = nullptr;
    KelvraAppFilterRuleList* m_rules = nullptr;
    KelvraAppFilterCandidateSections* m_candidates = nullptr;
    KelvraAppFilterLimitations* m_limitations = nullptr;
    QPointer<KelvraConfirmDialog> m_deleteDialog;
    QPointer<KelvraConfirmDialog> m_discardDialog;
    QPointer<QFileDialog> m_panel;
};

} // namespace kelvra
