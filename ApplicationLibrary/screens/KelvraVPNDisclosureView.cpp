/*
 * Shows the disclosure with its accept and cancel choices, and the privacy policy on a second page
 * of the same stack. The constructor builds the disclosure as page 0; the link builds the policy
 * as page 1 on its first use and switches to it, and the top bar or Escape leads back. Accepting
 * and cancelling just run the caller's actions: this code stores no decision and does not close
 * the view. The language is fixed at construction, and both pages take their texts for it.
 */
#include "ApplicationLibrary/screens/KelvraVPNDisclosureView.h"

#include "ApplicationLibrary/foundation/background/KelvraAppBackground.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraHitAreaButton.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"
#include "ApplicationLibrary/foundation/KelvraScrollArea.h"
#include "ApplicationLibrary/foundation/KelvraTextButton.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/screens/KelvraScreenTopBar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kelvra {

namespace {

constexpr int disclosureSpacing = 24;
constexpr int policySpacing = 20;
constexpr int linkIconSide = 16;

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Leading alignment follows the layout direction, so it is not tied to the left side. Wrapping
// lets a long text grow downwards instead of sideways.
KelvraTextLabel* paragraph(const QString& content, const KelvraTextStyle& style, const QColor& color)
{
    auto* label = new KelvraTextLabel(content, style, color);
    label->setWrapping(true);
    label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    return label;
}

// A column at most `maximumWidth` wide (padding included), centred in the full width.
QWidget* centredColumn(QVBoxLayout*& column, int spacing)
{
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    content->setMaximumWidth(KelvraVPNDisclosureView::maximumWidth);
    // Handed back through the reference, so the caller can fill the column while the return value
    // is the outer page.
    column = new QVBoxLayout(content);
    const int padding = KelvraVPNDisclosureView::padding;
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(spacing);
    row->addStretch(0);
    // Only the content has a stretch factor, so it takes the width first; once it reaches its
    // maximum, the two stretches share the rest and keep it in the middle.
    row->addWidget(content, 1);
    row->addStretch(0);
    return page;
}

// The navigation link: the title in the accent with a trailing chevron; the whole row answers.
KelvraHitAreaButton* navigationLink(const QString& title)
{
    auto* link = new KelvraHitAreaButton;
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    auto* label = new KelvraTextLabel(title, KelvraTypography::button(), KelvraColors::accent());
    auto* chevron = new QLabel;
    // The pixmap is made once, at the scale the link reports now, before it has a parent.
    chevron->setPixmap(KelvraIcons::tintedPixmap(QStringLiteral("chevron.right"), KelvraColors::accent(),
                                                 QSize(linkIconSide, linkIconSide), link->devicePixelRatioF()));
    row->addWidget(label);
    row->addWidget(chevron);
    // The free width goes behind the chevron, which keeps it next to the title while the link
    // itself spans the row.
    row->addStretch(1);
    content->setMaximumWidth(QWIDGETSIZE_MAX);
    link->setContent(content);
    link->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    link->setFixedHeight(KelvraHitAreaButtonStyle::minimumSide);
    return link;
}

// Runs a caller's action from a copy: the caller usually deletes the view from its action.
void run(const std::function<void()>& action)
{
    const std::function<void()> copy = action;
    // Calling an empty std::function would throw, so a missing action does nothing.
    if (copy) {
        copy();
    }
}

} // namespace

// Russian has its own set, and every other language gets the English one. Because some texts serve
// as lookup keys, a changed spelling here needs the same change in the word tables.
KelvraVPNDisclosureView::Texts KelvraVPNDisclosureView::texts(KelvraLanguage language)
{
    // The link and button titles are keys of the standard word tables; the title and body
    // are shown as written.
    if (language == KelvraLanguage::ru) {
        return {
            .title = text("Перед использованием VPN"),
            .body = text("Kelvra направляет трафик через выбранный вами VPN-сервер и обрабатывает адреса назначения "
                         "и DNS-запросы. Для работы сервиса хранятся данные аккаунта, установки и аутентификации, "
                         "а также привязанные к аккаунту счётчики отправленных и полученных байтов. По умолчанию "
                         "DNS в VPN работает через Cloudflare DNS-over-HTTPS. Настройки подключения и технические "
                         "журналы ограниченного объёма хранятся на устройстве; журналы ядра могут содержать "
                         "метаданные подключений, а отчёты о сбоях — снимок конфигурации VPN. Проверяйте "
                         "диагностические данные, прежде чем добровольно передать их в поддержку. Holvrenta не "
                         "продаёт данные пользователей VPN и не использует их в посторонних целях. Перед "
                         "подключением прочитайте полную политику конфиденциальности."),
            .privacyLink = KelvraBundleWords::standard(text("Политика конфиденциальности")),
            .accept = KelvraBundleWords::standard(text("Понятно, продолжить")),
            .cancel = KelvraBundleWords::standard(text("Отмена")),
            .policyMissing = text("Политика конфиденциальности недоступна в этой сборке."),
        };
    }
    return {
        .title = text("Before using VPN"),
        .body = text("Kelvra sends traffic through your selected VPN server and processes destination addresses and "
                     "DNS queries. To operate the service, account, installation and authentication information and "
                     "upload and download byte counters linked to your account are stored. The default VPN DNS uses "
                     "Cloudflare DNS-over-HTTPS. Connection settings and bounded technical logs are kept on the "
                     "device; core logs can include connection metadata and crash reports can include a VPN "
                     "configuration snapshot. Review diagnostics before voluntarily sharing them with support. "
                     "Holvrenta does not sell VPN users' data or use it for unrelated purposes. Please read the full "
                     "privacy policy before connecting."),
        .privacyLink = KelvraBundleWords::standard(text("Privacy policy")),
        .accept = KelvraBundleWords::standard(text("I understand, continue")),
        .cancel = KelvraBundleWords::standard(text("Cancel")),
        .policyMissing = text("The privacy policy is not available in this build."),
    };
}

// The stack is created without a parent and becomes the view's child when the layout takes it. The
// policy source is only stored here; it is called when the policy page is built.
KelvraVPNDisclosureView::KelvraVPNDisclosureView(KelvraLanguage language, std::function<void()> onAccept,
                                                 std::function<void()> onCancel, PrivacyPolicySource privacyPolicy, QWidget* parent)
    : QWidget(parent)
    , m_language(language)
    , m_onAccept(std::move(onAccept))
    , m_onCancel(std::move(onCancel))
    , m_privacyPolicy(std::move(privacyPolicy))
    , m_stack(new QStackedWidget)
{
    setObjectName(QStringLiteral("kelvra.disclosure"));
    setFont(KelvraTypography::bodyLarge());
    KelvraAppBackground::attach(this);
    // Must be the first page added: the rest of the class relies on index 0 for the disclosure and
    // 1 for the policy.
    m_stack->addWidget(buildDisclosurePage(texts(language)));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
}

// Builds the column and wraps it in a scroll area, so the long body stays reachable in a low
// window. The buttons read the stored actions when pressed, not when the page is built.
QWidget* KelvraVPNDisclosureView::buildDisclosurePage(const Texts& strings)
{
    QVBoxLayout* column = nullptr;
    QWidget* page = centredColumn(column, disclosureSpacing);
    auto* title = paragraph(strings.title, KelvraTypography::title(), KelvraColors::textPrimary());
    title->setObjectName(QStringLiteral("kelvra.disclosure.title"));
    auto* body = paragraph(strings.body, KelvraTypography::bodyLarge(), KelvraColors::textSecondary());
    body->setObjectName(QStringLiteral("kelvra.disclosure.body"));
    auto* link = navigationLink(strings.privacyLink);
    link->setObjectName(QStringLiteral("kelvra.disclosure.privacy"));
    link->setAction([this] { showPrivacyPolicy(); });
    auto* accept = new KelvraPrimaryButton(strings.accept, true, [this] { run(m_onAccept); });
    accept->setObjectName(QStringLiteral("kelvra.disclosure.accept"));
    // What the user came for: Return goes on with the connection asked for.
    accept->setDefault(true);
    auto* cancel = new KelvraSecondaryButton(strings.cancel, true, [this] { run(m_onCancel); });
    cancel->setObjectName(QStringLiteral("kelvra.disclosure.cancel"));
    for (QWidget* row : std::initializer_list<QWidget*> {title, body, link, accept, cancel}) {
        column->addWidget(row);
    }
    // Takes the spare height, which keeps the rows together at the top.
    column->addStretch(1);
    return new KelvraScrollArea(page);
}

// The source is asked once, while the page is built. A missing source and a source without
// sections both end in an empty list, and the page then shows a single message instead of staying
// blank.
QWidget* KelvraVPNDisclosureView::buildPrivacyPage(const Texts& strings)
{
    QVBoxLayout* column = nullptr;
    QWidget* content = centredColumn(column, policySpacing);
    const QList<KelvraLegalSection> sections = m_privacyPolicy ? m_privacyPolicy(m_language) : QList<KelvraLegalSection>();
    for (const KelvraLegalSection& section : sections) {
        column->addWidget(paragraph(section.title, KelvraTypography::subtitle(), KelvraColors::textPrimary()));
        // A text layout does not break at a line feed; a line separator is the same break.
        QString body = section.body;
        // A body of two lines thus stays one label, without the column spacing that separates
        // paragraphs.
        body.replace(QLatin1Char('\n'), QChar::LineSeparator);
        column->addWidget(paragraph(body, KelvraTypography::bodyLarge(), KelvraColors::textSecondary()));
    }
    if (sections.isEmpty()) {
        column->addWidget(paragraph(strings.policyMissing, KelvraTypography::bodyLarge(), KelvraColors::textSecondary()));
    }
    column->addStretch(1);
    content->setObjectName(QStringLiteral("kelvra.disclosure.policy"));

    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new KelvraScreenTopBar(strings.privacyLink, [this] { showDisclosure(); });
    layout->addWidget(bar);
    // The bar stays outside the scroll area, so the way back remains in view while the text
    // scrolls; the stretch factor gives the rest of the height to the text.
    layout->addWidget(new KelvraScrollArea(content), 1);
    return page;
}

int KelvraVPNDisclosureView::currentPage() const
{
    return m_stack->currentIndex();
}

void KelvraVPNDisclosureView::showPrivacyPolicy()
{
    // Built when first pushed, so it shows the policy source installed by then.
    if (m_stack->count() == 1) {
        // A count of 1 means that only the disclosure exists. Later visits reuse the page, so it
        // is neither rebuilt nor added twice.
        m_stack->addWidget(buildPrivacyPage(texts(m_language)));
    }
    m_stack->setCurrentIndex(1);
}

void KelvraVPNDisclosureView::showDisclosure()
{
    // The policy page stays in the stack, ready for the next visit.
    m_stack->setCurrentIndex(0);
}

void KelvraVPNDisclosureView::keyPressEvent(QKeyEvent* event)
{
    // Escape is the cancel role's key: it leaves the policy page first, then the disclosure.
    if (event->key() == Qt::Key_Escape) {
        if (currentPage() != 0) {
            showDisclosure();
        } else {
            run(m_onCancel);
        }
        // The cancel action may have deleted the view, so no member is read after it. Returning
        // without the base call also keeps Escape from being passed on to the parent.
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace kelvra
