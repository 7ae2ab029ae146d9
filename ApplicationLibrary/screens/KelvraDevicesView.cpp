/*
 * Builds the page widgets once and then updates them from the view model. One stacked widget holds
 * the signed-in page and the signed-out page. Refresh and disconnect clicks go to the model; its
 * stateChanged signal runs refresh, which sets the page, the counts, the device rows and the
 * confirmation from the model's current state. Rows are rebuilt just when the device list differs
 * from the one shown. The show and hide events tell the model when the screen appears and
 * disappears. The model must exist before the build methods run, because they read its labels and
 * language.
 */
#include "ApplicationLibrary/screens/KelvraDevicesView.h"

#include "ApplicationLibrary/foundation/background/KelvraAppBackground.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraConfirmDialog.h"
#include "ApplicationLibrary/foundation/KelvraProgressLine.h"
#include "ApplicationLibrary/foundation/KelvraScrollArea.h"
#include "ApplicationLibrary/foundation/KelvraTextButton.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/screens/KelvraDevicesViewModel.h"
#include "ApplicationLibrary/screens/KelvraOutlinedPanel.h"
#include "ApplicationLibrary/screens/KelvraParagraph.h"
#include "ApplicationLibrary/screens/KelvraScreenTopBar.h"
#include "ApplicationLibrary/screens/KelvraToastText.h"

#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kelvra {

namespace {

constexpr int signedOutInset = 24;
constexpr int countCellSpacing = 8;
constexpr int countLineSpacing = 3;
constexpr int countsVerticalInset = 14;
constexpr int rowHorizontalInset = 16;
constexpr int rowVerticalInset = 13;
constexpr int rowLineSpacing = 8;
constexpr int rowTitleSpacing = 2;
constexpr int emptyMargin = 20;
constexpr qreal outlineOpacity = 0.55;

KelvraOutlinedPanel::Look countsLook()
{
    return {KelvraColors::surface(), 0.42, KelvraColors::textMuted(), outlineOpacity, 18};
}

// Only the outline colour tells this device's row from the others; the remaining values are the
// same for both.
KelvraOutlinedPanel::Look rowLook(bool current)
{
    return {KelvraColors::surface(), 0.32, current ? KelvraColors::accent() : KelvraColors::textMuted(), outlineOpacity, 16};
}

// The small text buttons of this screen (refresh, disconnect): medium 14, as wide as their title.
KelvraTextButton* smallButton(const QString& title, std::function<void()> action)
{
    auto* button = new KelvraTextButton({KelvraTypography::bodyStrong(), KelvraColors::textPrimary(),
                                         KelvraHitAreaButtonStyle::minimumSide},
                                        title, true, std::move(action));
    // Fixed in both directions, so a layout leaves the button at its size hint and gives the spare
    // width to the text beside it.
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

KelvraTextLabel* label(const QString& text, const KelvraTextStyle& style, const QColor& color)
{
    return new KelvraTextLabel(text, style, color);
}

} // namespace

KelvraDevicesView::KelvraDevicesView(const KelvraStrings& strings, KelvraLanguage language, KelvraAccountStore& accountStore,
                                     std::function<void()> onBack, std::function<void()> onSignIn, QWidget* parent,
                                     KelvraDelayScheduler toastScheduler)
    : QWidget(parent)
    , m_strings(strings)
    , m_model(new KelvraDevicesViewModel(language, accountStore, this))
    , m_pages(new QStackedWidget)
{
    setObjectName(QStringLiteral("kelvra.devices"));
    setFont(KelvraTypography::bodyLarge());
    KelvraAppBackground::attach(this);

    // The order fixes the page indexes that refresh uses: 0 is the signed-in page, 1 the
    // signed-out one.
    m_pages->addWidget(buildSignedIn());
    m_pages->addWidget(buildSignedOut(std::move(onSignIn)));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new KelvraScreenTopBar(m_model->labels().title, std::move(onBack)));
    layout->addWidget(m_pages, 1);

    connect(m_model, &KelvraDevicesViewModel::stateChanged, this, &KelvraDevicesView::refresh);
    // The overlay has to exist before the first refresh, because refreshDialog raises it whenever
    // it opens a confirmation.
    m_toastOverlay = kelvraToast(this, m_model->toast(), std::move(toastScheduler));
    refresh();
}

// Lays out the page once, with each part in place whatever the state; refresh and refreshList
// later decide which of the progress line, the empty text, the rows and the failure text are
// visible. Nothing here asks for devices.
QWidget* KelvraDevicesView::buildSignedIn()
{
    const KelvraDeviceLabels labels = m_model->labels();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(horizontalInset, verticalInset, horizontalInset, verticalInset);
    column->setSpacing(spacing);

    m_description = kelvraParagraph(labels.description, KelvraTypography::body(), KelvraColors::textSecondary());
    m_description->setObjectName(QStringLiteral("kelvra.devices.description"));
    column->addWidget(m_description);
    column->addWidget(buildCounts());

    auto* heading = new QHBoxLayout;
    heading->setContentsMargins(0, 0, 0, 0);
    heading->addWidget(label(labels.title, KelvraTypography::sectionTitle(), KelvraColors::textPrimary()), 1);
    m_refresh = smallButton(labels.refresh, [this] { m_model->loadDevices(); });
    m_refresh->setObjectName(QStringLiteral("kelvra.devices.refresh"));
    heading->addWidget(m_refresh);
    column->addLayout(heading);

    m_progress = new QWidget;
    m_progress->setObjectName(QStringLiteral("kelvra.devices.progress"));
    m_progress->setMinimumHeight(progressHeight);
    auto* progressLayout = new QVBoxLayout(m_progress);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressLayout->addWidget(new KelvraProgressLine, 0, Qt::AlignVCenter);
    column->addWidget(m_progress);

    m_empty = kelvraParagraph(labels.empty, KelvraTypography::body(), KelvraColors::textTertiary());
    m_empty->setObjectName(QStringLiteral("kelvra.devices.empty"));
    m_empty->setContentsMargins(0, emptyMargin, 0, emptyMargin);
    column->addWidget(m_empty);

    m_rows = new QWidget;
    m_rows->setObjectName(QStringLiteral("kelvra.devices.list"));
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(spacing);
    column->addWidget(m_rows);

    m_loadFailed = kelvraParagraph(labels.loadFailed, KelvraTypography::caption(), KelvraColors::error());
    m_loadFailed->setObjectName(QStringLiteral("kelvra.devices.loadFailed"));
    column->addWidget(m_loadFailed);
    // Takes the leftover height, so a short list stays at the top instead of spreading its parts
    // out.
    column->addStretch(1);
    return new KelvraScrollArea(content);
}

// Makes three cells with equal stretch, each a number over its caption. The helper returns the
// number label, left empty here and filled by refresh, so refresh must run before the card is
// first seen; the constructor sees to that.
QWidget* KelvraDevicesView::buildCounts()
{
    const KelvraDeviceLabels labels = m_model->labels();
    auto* card = new KelvraOutlinedPanel(countsLook());
    card->setObjectName(QStringLiteral("kelvra.devices.counts"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(0, countsVerticalInset, 0, countsVerticalInset);
    row->setSpacing(countCellSpacing);
    auto cell = [&](const QString& caption, const QString& name) {
        auto* number = label({}, KelvraTypography::headline(), KelvraColors::accent());
        number->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        number->setObjectName(name);
        auto* text = label(caption, KelvraTypography::small(), KelvraColors::textTertiary());
        text->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        auto* column = new QVBoxLayout;
        column->setSpacing(countLineSpacing);
        column->addWidget(number);
        column->addWidget(text);
        row->addLayout(column, 1);
        return number;
    };
    m_occupied = cell(labels.occupied, QStringLiteral("kelvra.devices.count.occupied"));
    m_available = cell(labels.available, QStringLiteral("kelvra.devices.count.available"));
    m_limit = cell(labels.limit, QStringLiteral("kelvra.devices.count.limit"));
    return card;
}

QWidget* KelvraDevicesView::buildSignedOut(std::function<void()> onSignIn)
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(signedOutInset, signedOutInset, signedOutInset, signedOutInset);
    column->setSpacing(signedOutInset);
    auto* prompt = kelvraParagraph(KelvraBundleWords::localized(QStringLiteral("Sign in to see your devices."), m_model->language()),
                                   KelvraTypography::bodyXLarge(), KelvraColors::textSecondary());
    prompt->setObjectName(QStringLiteral("kelvra.devices.signInPrompt"));
    auto* signIn = new KelvraPrimaryButton(m_strings.auth.signIn, true, std::move(onSignIn));
    signIn->setObjectName(QStringLiteral("kelvra.devices.signIn"));
    column->addWidget(prompt);
    column->addWidget(signIn);
    column->addStretch(1);
    return page;
}

// Reads everything at build time. refreshList does not call this while the list stays equal, so
// anything a row shows from outside the device record stays as it was at that moment.
QWidget* KelvraDevicesView::buildRow(const KelvraAccountDevice& device)
{
    const KelvraDeviceLabels labels = m_model->labels();
    const bool current = m_model->isCurrent(device);
    auto* row = new KelvraOutlinedPanel(rowLook(current));
    row->setObjectName(QStringLiteral("kelvra.devices.row"));
    row->setProperty("installId", device.installId);
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(rowHorizontalInset, rowVerticalInset, rowHorizontalInset, rowVerticalInset);
    column->setSpacing(rowLineSpacing);

    auto* firstLine = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(rowTitleSpacing);
    auto* title = label(KelvraDevicesViewModel::rowTitle(device), KelvraTypography::rowTitle(), KelvraColors::textPrimary());
    title->setObjectName(QStringLiteral("kelvra.devices.row.title"));
    titles->addWidget(title);
    if (current) {
        auto* mark = label(labels.current, KelvraTypography::latency(), KelvraColors::accent());
        mark->setObjectName(QStringLiteral("kelvra.devices.row.current"));
        titles->addWidget(mark);
    }
    firstLine->addLayout(titles, 1);
    if (!current) {
        // The device is captured by value, since the click can come long after the caller's list
        // was replaced.
        auto* disconnect = smallButton(labels.disconnect, [this, device] { m_model->requestDisconnect(device); });
        disconnect->setObjectName(QStringLiteral("kelvra.devices.row.disconnect"));
        firstLine->addWidget(disconnect, 0, Qt::AlignVCenter);
    }
    column->addLayout(firstLine);

    const QString details = KelvraDevicesViewModel::detailsLine(device, m_model->language());
    // An empty label would still take up a place in the column and the 8 pixels of line spacing
    // above it.
    if (!details.isEmpty()) {
        auto* detailsLabel = kelvraParagraph(details, KelvraTypography::small(), KelvraColors::textTertiary());
        detailsLabel->setObjectName(QStringLiteral("kelvra.devices.row.details"));
        column->addWidget(detailsLabel);
    }
    return row;
}

// Runs once from the constructor and then on each stateChanged. It copies the model's state into
// the widgets and never reads a widget back, so repeated runs with the same state change nothing
// visible.
void KelvraDevicesView::refresh()
{
    m_pages->setCurrentIndex(m_model->signedIn() ? 0 : 1);
    const KelvraDeviceLabels labels = m_model->labels();
    m_description->setText(labels.description);
    const KelvraDevicesViewModel::Counts counts = m_model->counts();
    m_occupied->setText(QString::number(counts.occupied));
    m_available->setText(QString::number(counts.available));
    m_limit->setText(QString::number(counts.limit));
    m_refresh->setEnabled(!m_model->loading());
    m_loadFailed->setVisible(m_model->loadFailed());
    refreshList();
    refreshDialog();
}

// Shows exactly one of three parts: the progress line while loading with no devices, the empty
// text when idle with none, the rows as soon as there is a device. With two devices shown, a
// reload therefore keeps both rows in place and no progress line appears.
void KelvraDevicesView::refreshList()
{
    const QList<KelvraAccountDevice> devices = m_model->sortedDevices();
    m_progress->setVisible(m_model->loading() && devices.isEmpty());
    m_empty->setVisible(!m_model->loading() && devices.isEmpty());
    m_rows->setVisible(!devices.isEmpty());
    // Equal lists keep their row widgets, so a refresh for another reason, such as a changed
    // loading flag, does not rebuild buttons under the pointer. If both lists are empty on the
    // first run, there is nothing to build.
    if (devices == m_shownDevices) {
        return;
    }
    m_shownDevices = devices;
    // Later, not now: the refresh may run inside a click on one of these rows.
    while (QLayoutItem* item = m_rowsLayout->takeAt(0)) {
        // deleteLater acts only back in the event loop, so without hide the old rows would stay
        // visible among the new ones. widget() is non-null because only buildRow results are
        // added; a spacer or nested layout in here would give null.
        item->widget()->hide();
        item->widget()->deleteLater();
        // takeAt hands over the layout item, which does not own its widget, so the two are freed
        // separately.
        delete item;
    }
    for (const KelvraAccountDevice& device : devices) {
        m_rowsLayout->addWidget(buildRow(device));
    }
}

// Makes the dialog follow the model's pending device: none closes it, one opens it, and a dialog
// already open is left alone. Its texts name no device, so it needs no update.
void KelvraDevicesView::refreshDialog()
{
    const std::optional<KelvraAccountDevice>& device = m_model->deviceToDisconnect();
    if (!device) {
        if (m_dialog) {
            // The dialog's own button may be what asked for this.
            m_dialog->hide();
            m_dialog->deleteLater();
            // Cleared now, since the QPointer would go null only on the real deletion; a
            // disconnect request made before that would otherwise find the old hidden dialog and
            // open none.
            m_dialog = nullptr;
        }
        return;
    }
    if (m_dialog) {
        return;
    }
    const KelvraDeviceLabels labels = m_model->labels();
    m_dialog = new KelvraConfirmDialog(
        {
            .title = labels.disconnectTitle,
            .message = labels.disconnectMessage,
            .confirmTitle = labels.disconnect,
            .cancelTitle = m_strings.auth.cancel,
            .destructive = true,
            .loading = false,
            .loadingTitle = std::nullopt,
            .dismissEnabled = true,
            .onDismiss = [this] { m_model->dismissDisconnect(); },
            .onConfirm = [this] { m_model->confirmDisconnect(); },
        },
        this);
    m_dialog->setObjectName(QStringLiteral("kelvra.devices.confirm"));
    m_dialog->show();
    // The toast lies above everything, the confirmation included.
    m_toastOverlay->raise();
}

// Qt also sends show and hide events when the window is minimised and restored, so appear and
// disappear can each run many times in the life of one view.
void KelvraDevicesView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_model->appear();
}

void KelvraDevicesView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_model->disappear();
}

} // namespace kelvra
