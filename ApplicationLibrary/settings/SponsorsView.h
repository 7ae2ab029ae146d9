#pragma once
// The sponsors page: a plea for sponsoring and the two ways to sponsor. A way whose address
// is not configured is not offered.

#include <QUrl>
#include <QWidget>

#include <functional>

namespace kelvra {

class SponsorsView : public QWidget {
    Q_OBJECT

public:
    using OpenURL = std::function<void(const QUrl&)>;

    // `openURL` opens an address with the desktop (QDesktopServices when none is given).
    explicit SponsorsView(OpenURL openURL = {}, QWidget* parent = nullptr);
};

} // namespace kelvra
