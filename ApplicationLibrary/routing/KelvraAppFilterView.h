#pragma once
// The routing screen (its name is the product's, although it edits the routing policy and
// not the per-application filter): the top bar with "Routing" and the back button, and
// below it a scrolling column at most 600 pixels wide with the routing modes, the
// per-application exception summary, the country rule-set block, the custom-rules editor,
// the error line and "Apply routing". The column is disabled while Apply runs; the top bar
// stays usable. The home screen builds it from its strings, the stores and the tunnel door
// and closes it from `onBack`.

#include "ApplicationLibrary/foundation/KelvraConfirmDialog.h"
#include "ApplicationLibrary/localization/KelvraStrings.h"
#include "ApplicationLibrary/routing/KelvraAppFilterEnvironment.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>

namespace kelvra {

class KelvraAppFilterViewModel;
class KelvraPrimaryButton;
class KelvraProgressLine;
class KelvraRoutingChoiceRow;
class KelvraRoutingPlainButton;
class KelvraRoutingRulesEditor;
class KelvraScreenTopBar;
class KelvraTextLabel;

class KelvraAppFilterView : public QWidget {
    Q_OBJECT

public:
    static constexpr int maximumColumnWidth = 600;
    static constexpr int horizontalPadding = 24;
    static constexpr int verticalPadding = 16;
    static constexpr int columnSpacing = 20;
    static constexpr int modeSpacing = 12;

    // `strings` gives the cancel captions; `onBack` closes the screen (the back button, and
    // Apply when it succeeds). It runs from the screen's own controls, so an owner that
    // deletes the screen there uses deleteLater.
    KelvraAppFilterView(KelvraStrings strings, KelvraAppFilterEnvironment environment, std::function<void()> onBack,
        QWidget* parent = nullptr);

    KelvraAppFilterViewModel& model() const { return *m_model; }
    // The delete confirmation while it is shown.
    KelvraConfirmDialog* confirmation() const { return m_confirmation; }

    // Shows the model's state now, with texts in the current language.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildColumn();
    QWidget* buildModes();
    void refreshModes();
    void refreshCountryBlock();
    void refreshConfirmation();

    KelvraStrings m_strings;
    KelvraAppFilterViewModel* m_model;
    KelvraScreenTopBar* m_topBar;
    QWidget* m_column = nullptr;
    std::array<KelvraRoutingChoiceRow*, 5> m_modes {};
    KelvraTextLabel* m_hint = nullptr;
    KelvraTextLabel* m_exceptions = nullptr;
    KelvraTextLabel* m_countryStatus = nullptr;
    KelvraRoutingPlainButton* m_download = nullptr;
    KelvraProgressLine* m_downloadProgress = nullptr;
    KelvraRoutingRulesEditor* m_rulesEditor = nullptr;
    KelvraTextLabel* m_error = nullptr;
    KelvraPrimaryButton* m_apply = nullptr;
    KelvraProgressLine* m_applyProgress = nullptr;
    QPointer<KelvraConfirmDialog> m_confirmation;
};

} // namespace kelvra
