#pragma once
// The set-up gate's panel: over the whole window, a dimmed layer and a card that says what
// the tunnel service still needs, where the root helper stands, that Kelvra waits, and the
// buttons that open the right place or ask again. It keeps no state: it shows the monitor's.

#include "ApplicationLibrary/screens/KelvraSystemSetupStrings.h"

#include <QPointer>
#include <QWidget>

namespace kelvra {

class KelvraPrimaryButton;
class KelvraSecondaryButton;
class KelvraSystemSetupMonitor;
class KelvraTextLabel;

class KelvraSystemSetupGate : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal layerOpacity = 0.96;
    static constexpr int cardMaximumWidth = 560;
    static constexpr int cardPadding = 28;
    static constexpr int cardSpacing = 16;
    static constexpr qreal cardRadius = 18;

    KelvraSystemSetupGate(KelvraSystemSetupMonitor& monitor, KelvraSystemSetupStrings strings, QWidget* parent = nullptr);

    void setStrings(const KelvraSystemSetupStrings& strings);
    const KelvraSystemSetupStrings& strings() const { return m_strings; }

    // The card's message for the monitor's state, and the helper line (empty: no line).
    QString message() const;
    QString helperLine() const;

    QWidget* card() const { return m_card; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void refresh();
    void openSettings();
    void requestActivation();

    QPointer<KelvraSystemSetupMonitor> m_monitor;
    KelvraSystemSetupStrings m_strings;
    QWidget* m_card;
    KelvraTextLabel* m_title;
    KelvraTextLabel* m_message;
    KelvraTextLabel* m_helper;
    KelvraTextLabel* m_waiting;
    KelvraTextLabel* m_notice;
    KelvraPrimaryButton* m_primary;
    KelvraSecondaryButton* m_secondary;
    // The desktop had nothing to open for the last press of the first button.
    bool m_settingsUnavailable = false;
};

} // namespace kelvra
