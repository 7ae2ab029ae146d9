#pragma once
// A region's flag on its tile: the flag emoji, or without one the first two letters of the
// upper-cased country code in the accent on a dark circle; centred in 30 by 32.

#include "ApplicationLibrary/catalog/KelvraRegionItem.h"

#include <QPixmap>
#include <QWidget>

namespace kelvra {

class KelvraRegionFlagView : public QWidget {
    Q_OBJECT

public:
    static constexpr int frameWidth = 30;
    static constexpr int frameHeight = 32;
    static constexpr int circleSide = 30;

    explicit KelvraRegionFlagView(const KelvraRegionItem& region, QWidget* parent = nullptr);

    void setRegion(const KelvraRegionItem& region);
    // The emoji when the region has one, else empty.
    const QString& flag() const { return m_flag; }
    // The letters on the circle when there is no emoji.
    const QString& code() const { return m_code; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static QPixmap emojiPicture(const QString& flag, qreal devicePixelRatio);

    QString m_flag;
    QString m_code;
};

} // namespace kelvra
