#pragma once
// An icon-only action button: the symbol at 12 px on the action icon surface (44 by 32,
// secondary colour at 10 %, radius 8). The whole 44 by 32 area answers clicks.

#include <QAbstractButton>

#include <functional>

namespace kelvra {

class ActionIconButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int symbolSize = 12;

    ActionIconButton(const QString& systemImage, std::function<void()> action, QWidget* parent = nullptr);

    QString systemImage() const { return m_systemImage; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_systemImage;
};

} // namespace kelvra
