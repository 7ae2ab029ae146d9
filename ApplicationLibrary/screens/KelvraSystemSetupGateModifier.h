#pragma once
// Puts the set-up gate over a whole screen: the content and, over it, the gate exactly while
// the monitor says the tunnel service needs the user. While the gate shows, the content is
// disabled, so neither clicks, keyboard focus nor shortcuts reach it. Each time the
// application becomes active the monitor refreshes, whether the gate shows or not.

#include "ApplicationLibrary/localization/KelvraLanguage.h"

#include <QPointer>
#include <QWidget>

namespace kelvra {

class KelvraSystemSetupGate;
class KelvraSystemSetupMonitor;

class KelvraSystemSetupGateModifier : public QWidget {
    Q_OBJECT

public:
    // Takes ownership of `content`.
    KelvraSystemSetupGateModifier(QWidget* content, KelvraLanguage language, KelvraSystemSetupMonitor& monitor,
                                  QWidget* parent = nullptr);

    void setLanguage(KelvraLanguage language);
    KelvraLanguage language() const { return m_language; }

    QWidget* content() const { return m_content; }
    KelvraSystemSetupGate* gate() const { return m_gate; }
    bool isGateShown() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyState();

    QPointer<KelvraSystemSetupMonitor> m_monitor;
    QWidget* m_content;
    KelvraSystemSetupGate* m_gate;
    KelvraLanguage m_language;
};

// The home screen's way to apply the gate: `content` under the gate of the shared monitor.
KelvraSystemSetupGateModifier* kelvraSystemSetupGate(QWidget* content, KelvraLanguage language);

} // namespace kelvra
