/*
 * Builds the shared frame of the legal screens by giving the screen its font and background and
 * stacking a top bar over a scroll area.
 */
#include "ApplicationLibrary/screens/KelvraLegalScreenFrame.h"

#include "ApplicationLibrary/foundation/background/KelvraAppBackground.h"
#include "ApplicationLibrary/foundation/KelvraScrollArea.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"
#include "ApplicationLibrary/screens/KelvraScreenTopBar.h"

#include <QVBoxLayout>

namespace kelvra {

void kelvraLegalScreenFrame(QWidget* screen, const QString& title, std::function<void()> onBack, QWidget* content)
{
    screen->setFont(KelvraTypography::bodyLarge());
    KelvraAppBackground::attach(screen);
    // Installs itself on the screen, which must not have a layout yet; the widgets added become
    // the screen's children.
    auto* layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new KelvraScreenTopBar(title, std::move(onBack), QStringLiteral("kelvra.screen.back"), true));
    // Stretch 1 gives the scroll area the remaining height, so the bar stays put while the content
    // scrolls.
    layout->addWidget(new KelvraScrollArea(content), 1);
}

} // namespace kelvra
