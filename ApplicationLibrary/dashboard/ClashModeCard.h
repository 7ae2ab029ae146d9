#pragma once
// The routing mode card: the engine's routing modes as tabs when every label fits side by
// side in the card, else as a menu on a selector field. A choice shows at once and goes to
// the engine through a one-shot client of the controlled engine; the card follows the mode
// the engine then publishes. Choices are sent one at a time: a choice made while another
// is being sent waits, and only the latest waiting choice is sent. A failed send shows
// "set clash mode" and keeps the choice. With fewer than two modes the card is hidden.

#include "Library/tunnel/CommandClient.h"
#include "ApplicationLibrary/dashboard/ClashModeSender.h"
#include "ApplicationLibrary/dashboard/DashboardCardView.h"

#include <QFontMetricsF>
#include <QPointer>
#include <QStringList>

#include <optional>

class QMenu;
class QStackedWidget;

namespace kelvra {

class ClashModeTabBar;
class SelectorField;

class ClashModeCard : public DashboardCardView {
    Q_OBJECT

public:
    explicit ClashModeCard(CommandClient* client, QWidget* parent = nullptr);

    // The width of a row of every mode's label: each label's width plus 14 points each side.
    static qreal naturalTabBarWidth(const QFontMetricsF& metrics, const QStringList& modes);
    // Whether the tabs fit in `availableWidth`.
    static bool tabsFit(qreal availableWidth, qreal tabBarWidth);

    QString clashMode() const { return m_clashMode; }
    bool showsTabs() const;
    ClashModeTabBar* tabBar() const { return m_tabs; }
    SelectorField* menuField() const { return m_menuField; }
    QMenu* menu() const { return m_menu; }
    ClashModeSender* alerts() const { return m_sender; }

    // What a tab or a menu item does.
    void choose(const QString& mode, bool animated);
    // Shown only while the engine offers two modes or more, whoever asks to show it.
    void setVisible(bool visible) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void followClient();
    void refreshModes();
    void showSelection(bool animated);
    void chooseLayout();

    QPointer<CommandClient> m_client;
    QString m_clashMode;
    QStringList m_modes;
    ClashModeSender* m_sender;
    QStackedWidget* m_switcher;
    ClashModeTabBar* m_tabs;
    SelectorField* m_menuField;
    QMenu* m_menu;
};

} // namespace kelvra
