#pragma once
// The editor's status panel: whether the saved rules are in force (the summary line in its
// colour), the tunnel service's counts, what keeps the helper from applying them, the
// set-up button with its note while the tunnel is down, and "Apply now" while the VPN still
// runs the previous rules. It shows the view model's state and reports the two buttons.

#include "ApplicationLibrary/routing/KelvraAppFilterPanel.h"

namespace kelvra {

class KelvraCompactSecondaryButton;
class KelvraAppFilterEditorViewModel;
class KelvraTextLabel;

class KelvraAppFilterStatusPanel : public KelvraAppFilterPanel {
    Q_OBJECT

public:
    explicit KelvraAppFilterStatusPanel(QWidget* parent = nullptr);

    void refresh(KelvraAppFilterEditorViewModel& model);

Q_SIGNALS:
    void setUpRequested();
    void applyNowRequested();

private:
    KelvraTextLabel* m_summary;
    KelvraTextLabel* m_counts;
    KelvraTextLabel* m_helper;
    QWidget* m_setUpBlock;
    KelvraCompactSecondaryButton* m_setUp;
    KelvraTextLabel* m_setUpNote;
    KelvraCompactSecondaryButton* m_applyNow;
};

} // namespace kelvra
