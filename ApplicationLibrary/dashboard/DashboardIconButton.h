#pragma once
// An icon button of the profile card: the symbol at 16 px in the icon-button chrome (44 by
// 32, secondary colour at 10 %, radius 8). The symbol can be turned about its centre (the
// update icon while a remote profile is being updated), and a button with a menu opens it
// below itself on a press.

#include <QAbstractButton>
#include <QPointer>

class QMenu;

namespace kelvra {

class DashboardIconButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(qreal rotation READ rotation WRITE setRotation)

public:
    static constexpr int symbolSize = 16;

    explicit DashboardIconButton(const QString& systemImage, QWidget* parent = nullptr);

    qreal rotation() const { return m_rotation; }
    // Degrees, clockwise.
    void setRotation(qreal degrees);
    // The menu a press opens; the button does not own it.
    void setMenu(QMenu* menu);
    QMenu* menu() const { return m_menu; }
    // Opens the menu below the button (in right-to-left layouts at its right edge).
    void showMenu();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_systemImage;
    qreal m_rotation = 0;
    QPointer<QMenu> m_menu;
};

} // namespace kelvra
