#pragma once
// A light for a region's server load: the green, yellow, orange or red light image for the
// level the load and the service's level word give, a grey dot without data. Drawn 18 by 18
// in a 22 by 18 frame.

#include <QImage>
#include <QWidget>

#include <optional>

namespace kelvra {

class KelvraServerLoadLight : public QWidget {
    Q_OBJECT

public:
    static constexpr int lightSide = 18;
    static constexpr int frameWidth = 22;

    KelvraServerLoadLight(std::optional<double> loadMbps, std::optional<QString> level, QWidget* parent = nullptr);

    void setLoad(std::optional<double> loadMbps, std::optional<QString> level);
    // 0 (no data) to 4 (red).
    int level() const { return m_level; }
    // The image asset of a level 1 to 4; empty for 0.
    static QString assetName(int level);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_level = 0;
    QImage m_image;
};

} // namespace kelvra
