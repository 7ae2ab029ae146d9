/*
 * Fills the privacy screen once, in its constructor: the version line and then a heading and body
 * for each section go into a content widget, which is handed to the legal screen frame together
 * with the title and the back action. Nothing here reads the strings or the sections again
 * afterwards.
 */
#include "ApplicationLibrary/screens/KelvraPrivacyPolicyView.h"

#include "ApplicationLibrary/account/KelvraUiConfig.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"
#include "ApplicationLibrary/screens/KelvraLegalScreenFrame.h"
#include "ApplicationLibrary/screens/KelvraParagraph.h"

#include <QVBoxLayout>

namespace kelvra {

QString KelvraPrivacyPolicyView::versionLine(const KelvraStrings& strings)
{
    return strings.about.versionLabel + QLatin1Char(' ') + KelvraUiConfig::versionDisplay();
}

KelvraPrivacyPolicyView::KelvraPrivacyPolicyView(const KelvraStrings& strings, const QList<KelvraLegalSection>& sections,
                                                 std::function<void()> onBack, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("kelvra.privacy"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(horizontalInset, verticalInset, horizontalInset, verticalInset);
    column->setSpacing(spacing);
    auto* version = kelvraParagraph(versionLine(strings), KelvraTypography::bodyStrong(), KelvraColors::textSecondary());
    version->setObjectName(QStringLiteral("kelvra.privacy.version"));
    column->addWidget(version);
    for (const KelvraLegalSection& section : sections) {
        // Each section has its own nested layout, so heading and body sit 8 pixels apart while the
        // sections stay 20 apart.
        auto* block = new QVBoxLayout;
        block->setSpacing(sectionSpacing);
        auto* title = kelvraParagraph(section.title, KelvraTypography::sectionTitle(), KelvraColors::accent());
        // Headings of all sections share this name, as the bodies share theirs: findChildren
        // reaches them all, findChild just one.
        title->setObjectName(QStringLiteral("kelvra.privacy.sectionTitle"));
        auto* body = kelvraParagraph(section.body, KelvraTypography::bodyLarge(), KelvraColors::textSecondary());
        body->setObjectName(QStringLiteral("kelvra.privacy.sectionBody"));
        block->addWidget(title);
        block->addWidget(body);
        column->addLayout(block);
    }
    // Takes the spare height, so a short policy stays at the top.
    column->addStretch(1);
    kelvraLegalScreenFrame(this, strings.menuPrivacy, std::move(onBack), content);
}

} // namespace kelvra
