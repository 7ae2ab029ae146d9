/*
 * Stacks two hand-placed overlays on a terminal and shows them according to the view model's
 * phase. Each change of the view model runs refresh(), which sets visibility and texts and then
 * calls placeOverlays(), because the sizes depend on both. A resize runs placeOverlays() alone.
 * The banner's text passes through bannerHtml() on its way in, and a clicked link through
 * isOpenableBannerLink() on its way out.
 */
#include "ApplicationLibrary/tailscale/TerminalSessionContentView.h"

#include "ApplicationLibrary/foundation/KelvraActivitySpinner.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/tailscale/TailsshTerminalSurfaceView.h"
#include "ApplicationLibrary/tailscale/TerminalWrapperViewModel.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>
#include <QVBoxLayout>

namespace kelvra {
namespace {

constexpr int kCalloutPixelSize = 13;
constexpr int kStandardPadding = 12;

// The thin material behind the banner and the end bar: the window colour, nearly opaque so
// the terminal's text below never reads through, in a rounded rectangle.
class OverlayPanel : public QWidget {
public:
    OverlayPanel(qreal radius, QWidget* parent = nullptr) : QWidget(parent), m_radius(radius) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::Window);
        fill.setAlphaF(0.94);
        QPainterPath path;
        // Half a pixel inside the edges, so the one-pixel outline falls on whole pixels and is not
        // cut off by the widget's border.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
        painter.fillPath(path, fill);
        painter.setPen(QPen(palette().color(QPalette::Mid), 1));
        painter.drawPath(path);
    }

private:
    qreal m_radius;
};

// Makes the label both overlays use, with text the user can select and copy. It has no parent; the
// layout it is added to gives it one.
QLabel* calloutLabel(const char* name)
{
    auto* label = new QLabel;
    label->setObjectName(QString::fromLatin1(name));
    QFont font = label->font();
    font.setPixelSize(kCalloutPixelSize);
    label->setFont(font);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setForegroundRole(QPalette::WindowText);
    return label;
}

} // namespace

TerminalSessionContentView::TerminalSessionContentView(TerminalWrapperViewModel* viewModel, bool isActive, QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel)
{
    setObjectName(QStringLiteral("kelvra.sshWindow.content"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_surface = new TailsshTerminalSurfaceView(viewModel->terminalState(), viewModel->extras(), isActive);
    layout->addWidget(m_surface);

    // This box and the end bar are children but not in the layout, which would put them below the
    // terminal instead of over it. So placeOverlays() has to give them their geometry.
    m_connecting = new QWidget(this);
    m_connecting->setObjectName(QStringLiteral("kelvra.sshWindow.connecting"));
    auto* connecting = new QVBoxLayout(m_connecting);
    connecting->setContentsMargins(0, 0, 0, 0);
    connecting->setSpacing(16);
    m_spinner = new KelvraActivitySpinner(KelvraColors::accent(), 28, QSize(36, 36));
    m_spinner->setObjectName(QStringLiteral("kelvra.sshWindow.spinner"));
    connecting->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_bannerBox = new OverlayPanel(10);
    m_bannerBox->setObjectName(QStringLiteral("kelvra.sshWindow.bannerBox"));
    m_bannerBox->setMaximumWidth(bannerMaximumWidth);
    auto* bannerLayout = new QVBoxLayout(m_bannerBox);
    bannerLayout->setContentsMargins(kStandardPadding, kStandardPadding, kStandardPadding, kStandardPadding);
    m_banner = calloutLabel("kelvra.sshWindow.banner");
    m_banner->setTextFormat(Qt::RichText);
    // Added to the flags calloutLabel() set, so the text stays selectable while links react to the
    // mouse.
    m_banner->setTextInteractionFlags(m_banner->textInteractionFlags() | Qt::LinksAccessibleByMouse);
    // With this off the label emits linkActivated and leaves the opening to the handler below.
    m_banner->setOpenExternalLinks(false);
    // Only a click opens a link, and only a web address: a banner is the peer's text.
    connect(m_banner, &QLabel::linkActivated, this, [](const QString& link) {
        if (isOpenableBannerLink(link)) {
            QDesktopServices::openUrl(QUrl(link));
        }
    });
    bannerLayout->addWidget(m_banner);
    connecting->addWidget(m_bannerBox, 0, Qt::AlignHCenter);

    m_endBar = new OverlayPanel(12, this);
    m_endBar->setObjectName(QStringLiteral("kelvra.sshWindow.endBar"));
    auto* bar = new QHBoxLayout(m_endBar);
    bar->setContentsMargins(kStandardPadding, kStandardPadding, kStandardPadding, kStandardPadding);
    bar->setSpacing(12);
    m_endMessage = calloutLabel("kelvra.sshWindow.endMessage");
    // The reason can carry an error message from the session, so it is shown literally and never
    // read as markup.
    m_endMessage->setTextFormat(Qt::PlainText);
    bar->addWidget(m_endMessage, 1);
    bar->addSpacing(8);
    m_close = new QPushButton(KelvraBundleWords::standard(QStringLiteral("Close")));
    m_close->setObjectName(QStringLiteral("kelvra.sshWindow.close"));
    m_close->setDefault(true);
    connect(m_close, &QPushButton::clicked, this, &TerminalSessionContentView::closeSession);
    bar->addWidget(m_close);

    connect(viewModel, &TerminalWrapperViewModel::changed, this, &TerminalSessionContentView::refresh);
    // The signal reports changes only, so the first state has to be read here.
    refresh();
}

// Walks the matches from left to right. `done` is the end of the text already written, so each
// step first writes the escaped text between the last link and this one, then the link itself.
QString TerminalSessionContentView::bannerHtml(const QString& banner, const QColor& linkColor)
{
    static const QRegularExpression kLink(QStringLiteral(R"(https?://[^\s<>"'`]+)"), QRegularExpression::CaseInsensitiveOption);
    // Sentence punctuation right after an address belongs to the sentence.
    static const QRegularExpression kTrailing(QStringLiteral(R"([.,;:!?)\]}]+$)"));
    QString html;
    qsizetype done = 0;
    for (auto it = kLink.globalMatch(banner); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        QString address = match.captured();
        // A match ending in ")." loses these two characters here. As `done` advances by the
        // shortened length, they come out as plain text with the next piece.
        address.remove(kTrailing);
        const QUrl url(address, QUrl::StrictMode);
        // `done` stays where it was, so a rejected address is written as ordinary text later.
        if (!url.isValid() || url.host().isEmpty()) {
            continue;
        }
        html += banner.mid(done, match.capturedStart() - done).toHtmlEscaped();
        // All three values go into one arg() call, which fills the places in a single pass. With
        // chained calls a "%20" in the encoded address would be taken for place 2.
        html += QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:underline;\">%3</a>")
                    .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(), linkColor.name(), address.toHtmlEscaped());
        done = match.capturedStart() + address.size();
    }
    html += banner.mid(done).toHtmlEscaped();
    // Comes after the escaping, or the tags would be shown as text. No link is split by it, since
    // the pattern stops at white space.
    html.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return QStringLiteral("<div style=\"white-space:pre-wrap;\">%1</div>").arg(html);
}

// Judges the link again at the click, whatever bannerHtml() let through. Strict parsing makes a
// malformed address invalid instead of repairing it.
bool TerminalSessionContentView::isOpenableBannerLink(const QString& link)
{
    const QUrl url(link, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

void TerminalSessionContentView::refresh()
{
    using Kind = TerminalWrapperViewModel::Phase::Kind;
    const TerminalWrapperViewModel::Phase& phase = m_viewModel->phase();
    const QString banner = m_viewModel->authBanner().value_or(QString());
    m_connecting->setVisible(phase.kind == Kind::connecting);
    // An empty banner hides the box and leaves the old text in the label, so the spinner stands
    // alone.
    m_bannerBox->setVisible(!banner.isEmpty());
    if (!banner.isEmpty()) {
        m_banner->setText(bannerHtml(banner, KelvraColors::accent()));
    }
    m_endBar->setVisible(phase.kind == Kind::finished);
    if (phase.reason) {
        m_endMessage->setText(phase.reason->message());
    }
    placeOverlays();
}

void TerminalSessionContentView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

void TerminalSessionContentView::placeOverlays()
{
    // Laid out here rather than by the layouts: a wrapped rich-text label only knows its
    // height for a width it has been given, and the box must be sized before it shows.
    const QRect area = rect();
    // A window 1000 wide gives 480, one 300 wide gives 276, and one narrower than the two margins
    // gives 0 rather than a negative width.
    const int width = std::max(0, std::min(area.width() - 2 * kStandardPadding, bannerMaximumWidth));
    int height = m_spinner->height();
    // Asks about the box relative to its parent: isVisible() would be false until the window
    // itself is shown, and the first placement happens in the constructor.
    if (m_bannerBox->isVisibleTo(m_connecting)) {
        // The label is narrower than its box by the padding on both sides: for a box of 480 it is
        // measured at 456, and the 24 are added to the height again.
        const int bannerHeight = m_banner->heightForWidth(width - 2 * kStandardPadding) + 2 * kStandardPadding;
        m_bannerBox->setFixedSize(width, bannerHeight);
        height += m_connecting->layout()->spacing() + bannerHeight;
    }
    height = std::min(height, area.height());
    m_connecting->setGeometry(area.center().x() - width / 2, area.center().y() - height / 2, width, height);
    // Raised above its siblings, or the terminal could cover it.
    m_connecting->raise();
    const int barWidth = std::max(0, area.width() - 2 * kStandardPadding);
    // The message wraps, so the bar grows taller as the window gets narrower and its height has to
    // be asked for this width.
    const int barHeight = m_endBar->layout()->hasHeightForWidth() ? m_endBar->layout()->heightForWidth(barWidth) : m_endBar->sizeHint().height();
    m_endBar->setGeometry(kStandardPadding, area.height() - kStandardPadding - barHeight, barWidth, barHeight);
    m_endBar->raise();
}

// The handler is looked up at the click, so it may be set at any time after construction.
void TerminalSessionContentView::closeSession()
{
    if (onCloseSession) {
        onCloseSession();
    } else {
        window()->close();
    }
}

} // namespace kelvra
