/*
 * Builds a page that stays as it is: the constructor reads its texts once and nothing updates them
 * later, so another language needs a new view. One column is filled from top to bottom and then
 * handed to kelvraLegalScreenFrame together with the title and the back action. The licences
 * button runs the caller's callback.
 */
#include "ApplicationLibrary/screens/KelvraAboutView.h"

#include "ApplicationLibrary/account/KelvraUiConfig.h"
#include "ApplicationLibrary/foundation/KelvraBrandWordmark.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraTextButton.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"
#include "ApplicationLibrary/screens/KelvraLegalContent.h"
#include "ApplicationLibrary/screens/KelvraLegalScreenFrame.h"
#include "ApplicationLibrary/screens/KelvraParagraph.h"

#include <QVBoxLayout>

namespace kelvra {

namespace {

constexpr int supportSpacing = 4;

KelvraTextLabel* centred(const QString& text, const KelvraTextStyle& style, const QColor& color, const QString& name)
{
    // The label fills the column's width, so the centring has to come from the text alignment, not
    // from the layout.
    KelvraTextLabel* label = kelvraParagraph(text, style, color, Qt::AlignHCenter);
    label->setObjectName(name);
    return label;
}

} // namespace

QString KelvraAboutView::versionLine(const KelvraStrings& strings)
{
    // The space is added here, so neither part should bring one: "App version" and "1.24.0 (429)"
    // give the line shown in the header.
    return strings.about.versionLabel + QLatin1Char(' ') + KelvraUiConfig::versionFull();
}

KelvraAboutView::KelvraAboutView(const KelvraStrings& strings, std::function<void()> onBack,
                                 std::function<void()> onLicensesTap, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("kelvra.about"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(spacing);

    auto* wordmark = new KelvraBrandWordmark(wordmarkSize, KelvraColors::textPrimary(), 0, KelvraBrandWordmark::Style::Standard);
    column->addWidget(wordmark, 0, Qt::AlignHCenter);
    column->addWidget(centred(versionLine(strings), KelvraTypography::bodyLargeStrong(), KelvraColors::textSecondary(),
                              QStringLiteral("kelvra.about.version")));
    column->addWidget(centred(KelvraLegalContent::companyName, KelvraTypography::rowTitle(), KelvraColors::textPrimary(),
                              QStringLiteral("kelvra.about.company")));
    // Comes on top of the column's spacing: 16 + 8 leaves 24 pixels before the description.
    column->addSpacing(extraSpace);
    // Starts empty because centred takes only plain text; setRuns below supplies the words.
    auto* description = centred({}, KelvraTypography::bodyLarge(), KelvraColors::textSecondary(),
                                QStringLiteral("kelvra.about.description"));
    description->setRuns(KelvraBrandWordmark::highlightedText(strings.about.description, KelvraColors::textSecondary()));
    column->addWidget(description);

    auto* support = new QVBoxLayout;
    // Without a spacing of its own this nested layout would inherit the column's 16, and the label
    // would stand apart from its address.
    support->setSpacing(supportSpacing);
    support->addWidget(centred(strings.about.supportLabel, KelvraTypography::bodyStrong(), KelvraColors::textTertiary(),
                               QStringLiteral("kelvra.about.supportLabel")));
    support->addWidget(centred(KelvraLegalContent::supportEmail(), KelvraTypography::bodyLargeStrong(), KelvraColors::accent(),
                               QStringLiteral("kelvra.about.supportEmail")));
    column->addLayout(support);

    column->addSpacing(extraSpace);
    auto* licenses = new KelvraSecondaryButton(strings.about.licensesButton, true, std::move(onLicensesTap));
    licenses->setObjectName(QStringLiteral("kelvra.about.licenses"));
    column->addWidget(licenses);
    column->addStretch(1);

    kelvraLegalScreenFrame(this, strings.menuAbout, std::move(onBack), content);
}

} // namespace kelvra
