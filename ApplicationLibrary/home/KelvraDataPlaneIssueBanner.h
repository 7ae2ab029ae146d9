#pragma once
// The banner under the home screen's connection section while the data-plane monitor
// reports an issue: what is wrong, the two recovery actions (change the region; disconnect
// and refresh) and a hint on the second one. While a recovery runs both buttons are
// disabled and the texts stay. It keeps no state beyond what the home screen gives it.

#include "ApplicationLibrary/regions/KelvraDataPlaneHealth.h"
#include "ApplicationLibrary/regions/KelvraRecoveryStrings.h"

#include <QWidget>

#include <functional>

namespace kelvra {

class KelvraCompactSecondaryButton;
class KelvraTextLabel;

class KelvraDataPlaneIssueBanner : public QWidget {
    Q_OBJECT

public:
    static constexpr int spacing = 8;
    static constexpr int buttonSpacing = 10;
    static constexpr int sideInset = 32;
    static constexpr int bottomInset = 12;

    KelvraDataPlaneIssueBanner(KelvraDataPlaneHealth::Issue issue, KelvraRecoveryStrings strings, bool busy,
        std::function<void()> onChangeRegion, std::function<void()> onDisconnectAndRefresh, QWidget* parent = nullptr);

    KelvraDataPlaneHealth::Issue issue() const { return m_issue; }
    void setIssue(KelvraDataPlaneHealth::Issue issue);
    const KelvraRecoveryStrings& strings() const { return m_strings; }
    void setStrings(const KelvraRecoveryStrings& strings);
    bool busy() const { return m_busy; }
    void setBusy(bool busy);

    // The issue's text in `strings`.
    static QString issueText(KelvraDataPlaneHealth::Issue issue, const KelvraRecoveryStrings& strings);

    KelvraTextLabel* issueLabel() const { return m_issueLabel; }
    KelvraTextLabel* hintLabel() const { return m_hint; }
    KelvraCompactSecondaryButton* changeRegionButton() const { return m_changeRegion; }
    KelvraCompactSecondaryButton* disconnectAndRefreshButton() const { return m_disconnectAndRefresh; }

private:
    void refresh();

    KelvraDataPlaneHealth::Issue m_issue;
    KelvraRecoveryStrings m_strings;
    bool m_busy;
    KelvraTextLabel* m_issueLabel;
    KelvraCompactSecondaryButton* m_changeRegion;
    KelvraCompactSecondaryButton* m_disconnectAndRefresh;
    KelvraTextLabel* m_hint;
};

} // namespace kelvra
