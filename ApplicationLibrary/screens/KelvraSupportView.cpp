/*
 * Assembles the support screen in the constructor: a top bar that stays in place, and below it a
 * scrolling column with the diagnostics block, the intro and the contact block. The two build
 * methods each return a widget without a parent, which the column's layout then takes over. The
 * back and diagnostics callbacks are moved on to the controls that call them, while the mail
 * button opens its link by itself.
 */
#include "ApplicationLibrary/screens/KelvraSupportView.h"

#include "ApplicationLibrary/foundation/background/KelvraAppBackground.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraHitAreaButton.h"
#include "ApplicationLibrary/foundation/KelvraScrollArea.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"
#include "ApplicationLibrary/screens/KelvraLegalContent.h"
#include "ApplicationLibrary/screens/KelvraParagraph.h"
#include "ApplicationLibrary/screens/KelvraScreenTopBar.h"
#include "ApplicationLibrary/screens/KelvraSymbolLabel.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QUrl>
#include <QVBoxLayout>

namespace kelvra {

namespace {

constexpr int diagnosticsSpacing = 10;
constexpr int contactSpacing = 6;
constexpr int rowSpacing = 10;
constexpr int rowHorizontalInset = 12;
constexpr int rowVerticalInset = 10;
constexpr int bugFrameWidth = 22;
constexpr int bugSide = 18;
constexpr int kRowChevronSide = 14;


// Gives the widget a padded column and returns it for filling. The layout belongs to the widget,
// so callers must not delete it. Both blocks share the insets and differ only in the gap between
// their items.
QVBoxLayout* block(QWidget* widget, int spacing)
{
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(KelvraSupportView::blockHorizontalInset, KelvraSupportView::blockVerticalInset,
                               KelvraSupportView::blockHorizontalInset, KelvraSupportView::blockVerticalInset);
    column->setSpacing(spacing);
    return column;
}

} // namespace

KelvraSupportView::KelvraSupportView(const KelvraStrings& strings, std::function<void()> onBack,
                                     std::function<void()> onDiagnosticsTap, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("kelvra.support"));
    // Children that set no font of their own inherit this one.
    setFont(KelvraTypography::bodyLarge());
    KelvraAppBackground::attach(this);
    const KelvraSupportStrings& support = strings.support;

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(horizontalInset, verticalInset, horizontalInset, verticalInset);
    column->setSpacing(spacing);
    column->addWidget(buildDiagnosticsBlock(support, std::move(onDiagnosticsTap)));
    auto* intro = kelvraParagraph(support.intro, KelvraTypography::bodyLarge(), KelvraColors::textSecondary());
    intro->setObjectName(QStringLiteral("kelvra.support.intro"));
    column->addWidget(intro);
    column->addWidget(buildContactBlock(support));
    // Keeps the blocks together at the top when the window is taller than they need.
    column->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The final true is the safe-area flag, which the bar only stores; the divider is left at its
    // default, off.
    layout->addWidget(new KelvraScreenTopBar(support.title, std::move(onBack), QStringLiteral("kelvra.screen.back"), true));
    // The stretch factor gives the scroll area all the height the bar does not need.
    layout->addWidget(new KelvraScrollArea(content), 1);
}

// Shows the same title twice, once as the block's heading and once as the text of the button row.
// The callback is moved into the button, so it is empty for this method afterwards.
QWidget* KelvraSupportView::buildDiagnosticsBlock(const KelvraSupportStrings& strings, std::function<void()> onDiagnosticsTap)
{
    auto* widget = new QWidget;
    QVBoxLayout* column = block(widget, diagnosticsSpacing);
    column->addWidget(kelvraParagraph(strings.diagnosticsTitle, KelvraTypography::rowTitle(), KelvraColors::textPrimary()));
    auto* description = kelvraParagraph(strings.diagnosticsDescription, KelvraTypography::body(), KelvraColors::textSecondary());
    description->setObjectName(QStringLiteral("kelvra.support.diagnosticsDescription"));
    column->addWidget(description);

    // The whole row is the button, the space between the title and the chevron included.
    auto* button = new KelvraHitAreaButton;
    button->setObjectName(QStringLiteral("kelvra.support.diagnostics"));
    auto* label = new QWidget;
    auto* row = new QHBoxLayout(label);
    row->setContentsMargins(rowHorizontalInset, rowVerticalInset, rowHorizontalInset, rowVerticalInset);
    row->setSpacing(rowSpacing);
    auto* bug = new KelvraSymbolLabel(QStringLiteral("ladybug"), KelvraColors::accent(), bugSide, false);
    // The frame is 4 pixels wider than the 18-pixel symbol, which the label centres, leaving 2 on
    // each side.
    bug->setFixedWidth(bugFrameWidth);
    row->addWidget(bug);
    // The stretch factor lets the text take the free width and pushes the chevron to the trailing
    // edge.
    row->addWidget(new KelvraTextLabel(strings.diagnosticsTitle, KelvraTypography::button(), KelvraColors::textPrimary()), 1);
    // The last argument turns the chevron round in right-to-left languages; the ladybug above
    // passes false because it points nowhere.
    row->addWidget(new KelvraSymbolLabel(QStringLiteral("chevron.right"), KelvraColors::textTertiary(), kRowChevronSide, true));
    label->setMaximumWidth(QWIDGETSIZE_MAX);
    button->setContent(label);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setAction(std::move(onDiagnosticsTap));
    column->addWidget(button);
    return widget;
}

// Adds the mail button only when an address is there and forms a valid link. In the other two
// cases the block ends after its caption, so the returned widget is never null.
QWidget* KelvraSupportView::buildContactBlock(const KelvraSupportStrings& strings)
{
    auto* widget = new QWidget;
    QVBoxLayout* column = block(widget, contactSpacing);
    column->addWidget(kelvraParagraph(strings.emailLabel, KelvraTypography::caption(), KelvraColors::textTertiary()));
    const std::optional<QString> address = KelvraLegalContent::checkedSupportEmail();
    if (!address) {
        return widget;
    }
    // Strict mode makes a stray character, such as a space, invalidate the link; the tolerant
    // default would try to repair it.
    const QUrl link(QStringLiteral("mailto:") + *address, QUrl::StrictMode);
    if (!link.isValid()) {
        return widget;
    }
    auto* button = new KelvraHitAreaButton;
    button->setObjectName(QStringLiteral("kelvra.support.email"));
    auto* text = new KelvraTextLabel(*address, KelvraTypography::rowTitle(), KelvraColors::accent());
    button->setContent(text);
    // Keeps the clickable area no wider than the address, unlike the diagnostics row, which spans
    // its block.
    button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    button->setCursor(Qt::PointingHandCursor);
    // Captures the link by value, because the local variable is gone by the time the button is
    // pressed.
    button->setAction([link] { QDesktopServices::openUrl(link); });
    // Leading follows the reading direction: left normally, right in right-to-left languages.
    column->addWidget(button, 0, Qt::AlignLeading);
    return widget;
}

} // namespace kelvra
