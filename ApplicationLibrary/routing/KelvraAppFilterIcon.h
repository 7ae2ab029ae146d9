#pragma once
// The icon of a rule or candidate row, square, hidden from accessibility. The icon is looked
// up (desktop entry and icon theme) only when the row is first painted, so a long list of
// candidates costs nothing for the rows scrolled out of sight.

#include <QIcon>
#include <QWidget>

#include <functional>
#include <optional>

namespace kelvra {

class KelvraAppFilterIcon : public QWidget {
    Q_OBJECT

public:
    using Source = std::function<QIcon()>;

    KelvraAppFilterIcon(int side, QWidget* parent = nullptr);

    // The next paint looks the icon up afresh from `source`.
    void setSource(Source source);
    // Whether the icon has been looked up since the last setSource.
    bool isResolved() const { return m_icon.has_value(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Source m_source;
    std::optional<QIcon> m_icon;
};

} // namespace kelvra
