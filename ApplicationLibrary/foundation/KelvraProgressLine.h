#pragma once
// A thin indeterminate progress line in the accent colour: full width, 3 pixels high,
// rounded ends. It animates only while it is shown.

#include <QWidget>

class QVariantAnimation;

namespace kelvra {

class KelvraProgressLine : public QWidget {
    Q_OBJECT
    // Position of the moving segment, 0 to 1; driven by the animation.
    Q_PROPERTY(qreal phase READ phase WRITE setPhase)

public:
    static constexpr int lineHeight = 3;
    static constexpr qreal cornerRadius = 2;

    explicit KelvraProgressLine(QWidget* parent = nullptr);

    qreal phase() const { return m_phase; }
    void setPhase(qreal phase);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation* m_animation;
    qreal m_phase = 0.35;
};

} // namespace kelvra
