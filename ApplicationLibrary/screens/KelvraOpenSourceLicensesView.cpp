/*
 * Builds the licences screen as one column inside the shared legal frame: introduction, component
 * rows, a clickable section header and a paragraph list that starts hidden and empty. The header's
 * action goes through setExpanded(), which loads the licence files into the list on opening and
 * empties it on closing. m_expanded, the indicator's symbol and the list's visibility change
 * together there, so other code should not set them separately. Row chevrons go through
 * openComponentAddress(), which filters the address before the desktop sees it.
 */
#include "ApplicationLibrary/screens/KelvraOpenSourceLicensesView.h"

#include "ApplicationLibrary/foundation/KelvraBrandWordmark.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraHitAreaButton.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/screens/KelvraLegalScreenFrame.h"
#include "ApplicationLibrary/screens/KelvraParagraph.h"
#include "ApplicationLibrary/screens/KelvraParagraphList.h"
#include "ApplicationLibrary/screens/KelvraSymbolLabel.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QUrl>
#include <QVBoxLayout>

namespace kelvra {

namespace {

constexpr int rowHorizontalInset = 14;
constexpr int rowVerticalInset = 12;
constexpr int rowLineSpacing = 4;
constexpr int nameSpacing = 2;
constexpr int chevronSide = 16;
constexpr int indicatorSide = 14;
constexpr int headerSpacing = 8;

} // namespace

bool KelvraOpenSourceLicensesView::openComponentAddress(const QString& url)
{
    const QUrl address(url, QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || address.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        return false;
    }
    // Reports whether the desktop accepted the request, not whether a page was shown.
    return QDesktopServices::openUrl(address);
}

KelvraOpenSourceLicensesView::KelvraOpenSourceLicensesView(const KelvraStrings& strings,
                                                           const QList<KelvraOpenSourceComponent>& components,
                                                           std::function<void()> onBack, QWidget* parent,
                                                           QString licenseFolder)
    : QWidget(parent)
    , m_licenseFolder(std::move(licenseFolder))
{
    setObjectName(QStringLiteral("kelvra.licenses"));
    // Created without a parent; the frame takes it over at the end of the constructor.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(horizontalInset, verticalInset, horizontalInset, verticalInset);
    column->setSpacing(spacing);

    // Starts with no text because the introduction is set as coloured runs, which mark the brand
    // name within the sentence.
    auto* intro = kelvraParagraph({}, KelvraTypography::body(), KelvraColors::textSecondary());
    intro->setRuns(KelvraBrandWordmark::highlightedText(strings.about.licensesIntro, KelvraColors::textSecondary()));
    intro->setObjectName(QStringLiteral("kelvra.licenses.intro"));
    column->addWidget(intro);
    for (const KelvraOpenSourceComponent& component : components) {
        column->addWidget(buildRow(component));
    }
    // Creates m_indicator, as the next statement creates m_paragraphs. setExpanded() uses both
    // without a null check, so it must not be called before this point.
    column->addWidget(buildSectionHeader());
    m_paragraphs = new KelvraParagraphList;
    m_paragraphs->setObjectName(QStringLiteral("kelvra.licenses.paragraphs"));
    // Matches the initial m_expanded of false. The licence files are not read until the section is
    // first opened.
    m_paragraphs->hide();
    column->addWidget(m_paragraphs);
    column->addStretch(1);

    kelvraLegalScreenFrame(this, strings.menuLicense, std::move(onBack), content);
}

QWidget* KelvraOpenSourceLicensesView::buildRow(const KelvraOpenSourceComponent& component)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("kelvra.licenses.row"));
    // Every row has the same object name, so this property tells them apart.
    row->setProperty("componentId", component.id);
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(rowHorizontalInset, rowVerticalInset, rowHorizontalInset, rowVerticalInset);
    column->setSpacing(rowLineSpacing);

    auto* line = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    names->setSpacing(nameSpacing);
    names->addWidget(new KelvraTextLabel(component.name, KelvraTypography::rowTitle(), KelvraColors::textPrimary()));
    names->addWidget(new KelvraTextLabel(component.licenseName, KelvraTypography::caption(), KelvraColors::accent()));
    // The names take the spare width, which pushes the chevron to the row's far edge.
    line->addLayout(names, 1);
    if (component.url) {
        // Only the chevron answers a click, as on a row of links.
        auto* open = new KelvraHitAreaButton;
        open->setObjectName(QStringLiteral("kelvra.licenses.open"));
        open->setContent(new KelvraSymbolLabel(QStringLiteral("chevron.right"), KelvraColors::textTertiary(), chevronSide, true));
        open->setCursor(Qt::PointingHandCursor);
        open->setToolTip(*component.url);
        // The action runs long after this method has returned, when the component behind the
        // reference may be gone, so it captures its own copy of the address.
        const QString url = *component.url;
        open->setAction([url] { openComponentAddress(url); });
        line->addWidget(open, 0, Qt::AlignVCenter);
    }
    column->addLayout(line);
    column->addWidget(kelvraParagraph(component.notice, KelvraTypography::caption(), KelvraColors::textSecondary()));
    return row;
}

QWidget* KelvraOpenSourceLicensesView::buildSectionHeader()
{
    auto* header = new KelvraHitAreaButton;
    header->setObjectName(QStringLiteral("kelvra.licenses.fullTexts"));
    auto* label = new QWidget;
    auto* row = new QHBoxLayout(label);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(headerSpacing);
    m_indicator = new KelvraSymbolLabel(QStringLiteral("chevron.right"), KelvraColors::accent(), indicatorSide, true);
    row->addWidget(m_indicator);
    // Labelled in the system's language, like the other standard words of the build.
    row->addWidget(new KelvraTextLabel(KelvraBundleWords::standard(QStringLiteral("Full licence texts and acknowledgements")),
                                       KelvraTypography::bodyLarge(), KelvraColors::accent()),
                   1);
    label->setMaximumWidth(QWIDGETSIZE_MAX);
    header->setContent(label);
    // Lets the header fill the width of the column while its height stays that of its label.
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Reads m_expanded at the moment of the click, so the header also toggles correctly after
    // setExpanded() was called from elsewhere.
    header->setAction([this] { setExpanded(!m_expanded); });
    return header;
}

void KelvraOpenSourceLicensesView::setExpanded(bool expanded)
{
    // A repeated call leaves the list alone; otherwise opening an open section would read the
    // files again and drop the selection.
    if (m_expanded == expanded) {
        return;
    }
    m_expanded = expanded;
    // Built afresh at every opening, from the files as they are now.
    m_paragraphs->setParagraphs(expanded ? KelvraLicenseTexts::paragraphs(m_licenseFolder) : QStringList());
    // The paragraphs are replaced before the list is shown. On closing they are replaced by an
    // empty list, so the long texts are not kept in the model.
    m_paragraphs->setVisible(expanded);
    m_indicator->setSymbol(expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"));
}

} // namespace kelvra
