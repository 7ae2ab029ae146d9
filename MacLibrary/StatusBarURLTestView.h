#pragma once
// A "URLTest" row of the tray's own menu. A click inside it (or Space or Return while it has
// the keyboard) runs its test, and the menu stays open; while the test runs a spinner turns
// at its end. A disabled or running row takes neither the pointer nor keys, and loses its
// highlight. Drawn in the menu's own colours and font.

#include <QWidget>

#include <functional>

class QLabel;

namespace kelvra {

class KelvraActivitySpinner;

class StatusBarURLTestView : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize rowSize { 250, 22 };

    StatusBarURLTestView(const QString& title, std::function<void()> action, QWidget* parent = nullptr);

    void setState(bool enabled, bool loading);
    bool isRowEnabled() const { return m_enabled; }
    bool isLoading() const { return m_loading; }
    bool isHighlighted() const { return m_highlighted; }
    KelvraActivitySpinner* spinner() const { return m_spinner; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool takesInput() const { return m_enabled && !m_loading; }
    void setHighlighted(bool highlighted);
    void updateAppearance();

    std::function<void()> m_action;
    QLabel* m_title;
    KelvraActivitySpinner* m_spinner;
    bool m_enabled = true;
    bool m_loading = false;
    bool m_highlighted = false;
};

} // namespace kelvra
