#pragma once
// The scanner's stream ring: a white track at 30 %, the arc of `progress` from the top,
// the percentage (capped at 99) when the slice count is known, and "QRS" above the ring.

#include <QWidget>

namespace kelvra {

class CircularProgressView : public QWidget {
    Q_OBJECT

public:
    CircularProgressView(double progress, qint64 total, qreal size, qreal lineWidth, QWidget* parent = nullptr);

    void setProgress(double progress, qint64 total);
    double progress() const { return m_progress; }
    qint64 total() const { return m_total; }
    // The percentage text, empty while the slice count is unknown.
    QString percentText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_progress;
    qint64 m_total;
    qreal m_size;
    qreal m_lineWidth;
};

} // namespace kelvra
