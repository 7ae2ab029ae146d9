#pragma once
// A plain button of the engine screens: no bezel, its label (a title or a caller's widget)
// drawn in the palette's accent (highlight) colour, dimmed while pressed. The role is kept
// for callers and assistive tools; a plain button looks the same in every role.

#include <QAbstractButton>

#include <functional>

namespace kelvra {

enum class ButtonRole { none, cancel, destructive };

class AccentPlainButton : public QAbstractButton {
    Q_OBJECT

public:
    // A button showing the plain `title` (an ampersand in it is shown as it is).
    AccentPlainButton(const QString& title, std::function<void()> action, QWidget* parent = nullptr);
    // A button showing `label` (taken over; clicks on it reach the button).
    AccentPlainButton(QWidget* label, std::function<void()> action, ButtonRole role = ButtonRole::none,
                      QWidget* parent = nullptr);

    ButtonRole role() const { return m_role; }
    QWidget* label() const { return m_label; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setUp(std::function<void()> action);
    QColor foreground() const;
    void colourLabel();

    QWidget* m_label = nullptr;
    ButtonRole m_role = ButtonRole::none;
};

AccentPlainButton* accentPlainButton(const QString& title, std::function<void()> action);
AccentPlainButton* accentPlainButton(std::function<void()> action, QWidget* label);
AccentPlainButton* accentPlainButton(ButtonRole role, std::function<void()> action, QWidget* label);

} // namespace kelvra
