#pragma once
// The home's top bar: the menu button, the product wordmark in the middle (taps pass
// through it) and the account button, each button a square hit area of `touchSize`.

#include <QWidget>

#include <functional>

namespace kelvra {

class KelvraHitAreaButton;

class KelvraTopBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int sideInset = 18;
    static constexpr int verticalInset = 8;
    static constexpr int glyphSide = 30;
    static constexpr qreal wordmarkSize = 26;

    KelvraTopBar(std::function<void()> onMenuTap, std::function<void()> onAccountTap, int touchSize, QWidget* parent = nullptr);

    KelvraHitAreaButton* menuButton() const { return m_menu; }
    KelvraHitAreaButton* accountButton() const { return m_account; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    KelvraHitAreaButton* m_menu;
    KelvraHitAreaButton* m_account;
    QWidget* m_wordmark;
};

} // namespace kelvra
