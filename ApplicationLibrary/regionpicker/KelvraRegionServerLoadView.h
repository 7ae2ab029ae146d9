#pragma once
// A light for a region's server load: the green, yellow, orange or red light image for the
// level the load and the service's level word give, a grey dot without data, centred in its
// frame (a 20-point light in 25 by 20 on the tiles).

#include <QImage>
#include <QWidget>

#include <optional>

namespace kelvra {

class KelvraRegionServerLoadView : public QWidget {
    Q_OBJECT

public:
    KelvraRegionServerLoadView(std::optional<double> loadMbps, std::optional<QString> level, QWidget* parent = nullptr,
        int lightSide = 20, QSize frame = QSize(25, 20));

    void setLoad(std::optional<double> loadMbps, std::optional<QString> level);
    // 0 (no data) to 4 (red).
    int level() const { return m_level; }
    int lightSide() const { return m_lightSide; }
    // The image asset of a level 1 to 4; empty for 0.
    static QString assetName(int level);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_lightSide;
    int m_level = -1;
    QImage m_image;
};

} // namespace kelvra
