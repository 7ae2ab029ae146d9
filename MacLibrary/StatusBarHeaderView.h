#pragma once
// The first row of the tray's own menu: the product name and the connect switch, which shows
// the tunnel's state (StatusBarViewModel::connectSwitch) and hands the user's flips to the
// view model; a spinner stands in the switch's place while the tunnel's profile loads. Drawn
// in the menu's own colours and font.

#include <QWidget>

class QLabel;

namespace kelvra {

class FormSwitch;
class KelvraActivitySpinner;
class StatusBarViewModel;

class StatusBarHeaderView : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize rowSize { 250, 36 };

    explicit StatusBarHeaderView(StatusBarViewModel& model, QWidget* parent = nullptr);

    FormSwitch* statusSwitch() const { return m_switch; }
    KelvraActivitySpinner* spinner() const { return m_spinner; }

private:
    void apply();

    StatusBarViewModel& m_model;
    QLabel* m_title;
    FormSwitch* m_switch;
    KelvraActivitySpinner* m_spinner;
};

} // namespace kelvra
