#pragma once
// The bar at the top of the secondary product screens: a 48 by 48 back button on the leading
// side, the title centred and wrapping over as many lines as it needs, a 48-pixel spacer that
// keeps the title centred, and an optional divider below.

#include <QString>
#include <QWidget>

#include <functional>

namespace kelvra {

class KelvraHitAreaButton;
class KelvraTextLabel;

class KelvraScreenTopBar : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString backIdentifier READ backIdentifier WRITE setBackIdentifier)
    Q_PROPERTY(bool includesWindowSafeArea READ includesWindowSafeArea WRITE setIncludesWindowSafeArea)
    Q_PROPERTY(bool showsDivider READ showsDivider WRITE setShowsDivider)

public:
    static constexpr int backSide = 48;
    static constexpr int dividerHeight = 1;
    static constexpr qreal dividerOpacity = 0.35;

    KelvraScreenTopBar(const QString& title, std::function<void()> onBack,
                       const QString& backIdentifier = QStringLiteral("kelvra.screen.back"),
                       bool includesWindowSafeArea = false, bool showsDivider = false, QWidget* parent = nullptr);

    QString title() const;
    // The back button's objectName (its accessibility identifier).
    QString backIdentifier() const;
    void setBackIdentifier(const QString& identifier);
    // Kept for the screens that ask for it; a desktop window has no top safe area to leave.
    bool includesWindowSafeArea() const { return m_includesWindowSafeArea; }
    void setIncludesWindowSafeArea(bool includes) { m_includesWindowSafeArea = includes; }
    bool showsDivider() const { return m_showsDivider; }
    void setShowsDivider(bool shows);

    KelvraHitAreaButton* backButton() const { return m_back; }
    KelvraTextLabel* titleLabel() const { return m_title; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateBackIcon();

    KelvraHitAreaButton* m_back;
    KelvraTextLabel* m_title;
    QWidget* m_divider;
    bool m_includesWindowSafeArea;
    bool m_showsDivider;
};

} // namespace kelvra
