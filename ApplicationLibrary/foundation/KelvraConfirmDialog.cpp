/*
 * Builds the confirmation overlay and turns button clicks and scrim taps into dismiss and confirm
 * requests. The current state lives in m_fields; the setters change it there and refresh() derives
 * from it what the buttons allow. Each way out goes through dismiss() or confirm(), which check
 * that state again, emit their signal and then run the caller's callback. Neither hides the
 * dialog: that is left to whoever receives the request.
 */
#include "ApplicationLibrary/foundation/KelvraConfirmDialog.h"

#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraFocusScope.h"
#include "ApplicationLibrary/foundation/KelvraLoadingButton.h"
#include "ApplicationLibrary/foundation/KelvraTextButton.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace kelvra {

namespace {

// The card is a plain filled rectangle that keeps taps on it from reaching the scrim.
class Card : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), KelvraColors::background());
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
};

// The label is created without a parent, so the caller must put it into a layout that sits on a
// widget, or delete it.
KelvraTextLabel* centredText(const QString& text, const KelvraTextStyle& style, const QColor& color)
{
    auto* label = new KelvraTextLabel(text, style, color);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWrapping(true);
    return label;
}

} // namespace

// From here on the body reads m_fields, because `fields` has been moved from. The labels and
// buttons start without a parent and get the card as theirs when its layout takes them.
KelvraConfirmDialog::KelvraConfirmDialog(Fields fields, QWidget* window)
    : QWidget(window)
    , m_fields(std::move(fields))
    , m_card(new Card)
{
    setFont(KelvraTypography::bodyLarge());
    // Qt must not fill the background first: the translucent scrim is meant to blend with the
    // window's content beneath.
    setAttribute(Qt::WA_NoSystemBackground);

    auto* title = centredText(m_fields.title, KelvraTypography::dialogTitle(), KelvraColors::textPrimary());
    title->setContentsMargins(8, 0, 8, 0);
    auto* message = centredText(m_fields.message, KelvraTypography::bodyLarge(), KelvraColors::textSecondary());
    message->setLineSpacing(4);

    // The fallback applies to an unset loading title; one that is set but empty is used as it is.
    const QString loadingTitle = m_fields.loadingTitle.value_or(m_fields.confirmTitle);
    auto confirmAction = [this] { confirm(); };
    if (m_fields.destructive) {
        m_confirm = new KelvraLoadingDestructiveButton(m_fields.confirmTitle, loadingTitle, m_fields.loading, true, confirmAction);
    } else {
        m_confirm = new KelvraLoadingPrimaryButton(m_fields.confirmTitle, loadingTitle, m_fields.loading, true, confirmAction);
    }
    m_cancel = new KelvraSecondaryButton(m_fields.cancelTitle, true, [this] { dismiss(); });
    // Return never takes an irreversible step: it confirms only what can be undone.
    if (m_fields.destructive) {
        m_cancel->setDefault(true);
    } else {
        m_confirm->button()->setDefault(true);
    }

    auto* card = new QVBoxLayout(m_card);
    card->setContentsMargins(cardPadding, cardPadding, cardPadding, cardPadding);
    // With the layout's own spacing at 0, the gaps are exactly those added below: 14 between title
    // and message, 28 above the confirm button and 12 between the buttons. Without a message the
    // title is followed directly by the 28.
    card->setSpacing(0);
    card->addWidget(title);
    // A confirmation may ask its question in the title alone.
    if (m_fields.message.isEmpty()) {
        // The label never entered the layout and so has no parent that would delete it.
        delete message;
    } else {
        card->addSpacing(14);
        card->addWidget(message);
    }
    card->addSpacing(28);
    card->addWidget(m_confirm);
    card->addSpacing(12);
    card->addWidget(m_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(windowMargin, 0, windowMargin, 0);
    // Equal stretches above and below centre the card vertically. Across, the margins leave it the
    // window's width less 56: 344 in a window 400 wide.
    layout->addStretch(1);
    layout->addWidget(m_card);
    layout->addStretch(1);

    if (window) {
        setGeometry(window->rect());
        // A child widget is not told when its parent is resized, so the dialog watches the
        // parent's events and eventFilter() copies the new size.
        window->installEventFilter(this);
    }
    raise();
    // Applies the initial state by the same route as later changes, so a dialog created with
    // `loading` true starts with both buttons disabled.
    refresh();
    m_focusScope = new KelvraFocusScope(*this);
}

// QWidget's default handling passes Tab from a child up to its parent, so a Tab pressed on either
// button arrives here and stays within the dialog.
bool KelvraConfirmDialog::focusNextPrevChild(bool next) { return m_focusScope->moveFocus(next); }

void KelvraConfirmDialog::setLoading(bool loading)
{
    m_fields.loading = loading;
    refresh();
}

void KelvraConfirmDialog::setDismissEnabled(bool dismissEnabled)
{
    m_fields.dismissEnabled = dismissEnabled;
    refresh();
}

// Call this after every change to `loading` or `dismissEnabled`. Loading disables both buttons;
// `dismissEnabled` false on its own disables cancel and leaves confirm usable.
void KelvraConfirmDialog::refresh()
{
    m_confirm->setLoading(m_fields.loading);
    m_confirm->setEnabled(!m_fields.loading);
    m_cancel->setEnabled(canDismiss());
}

bool KelvraConfirmDialog::canDismiss() const
{
    return m_fields.dismissEnabled && !m_fields.loading;
}

void KelvraConfirmDialog::dismiss()
{
    // The scrim is not a control that can be disabled, so its taps get here in every state and are
    // turned away at this point.
    if (!canDismiss()) {
        return;
    }
    // The caller usually removes the dialog from its dismiss handling; the callback runs from
    // a copy so that it outlives the dialog it may delete.
    const std::function<void()> onDismiss = m_fields.onDismiss;
    // A slot may delete the dialog, so no member may be touched from here on.
    Q_EMIT dismissRequested();
    if (onDismiss) {
        onDismiss();
    }
}

void KelvraConfirmDialog::confirm()
{
    if (m_fields.loading) {
        return;
    }
    // Copied before the signal for the same reason as in dismiss(): the dialog may be gone by the
    // time the callback runs.
    const std::function<void()> onConfirm = m_fields.onConfirm;
    Q_EMIT confirmRequested();
    if (onConfirm) {
        onConfirm();
    }
}

void KelvraConfirmDialog::paintEvent(QPaintEvent*)
{
    // Black at 0.62 leaves 38 percent of the window's brightness showing through.
    QPainter(this).fillRect(rect(), QColor::fromRgbF(0, 0, 0, float(scrimOpacity)));
}

// The bounds check matters on release: Qt keeps sending the mouse to the widget that was pressed,
// so the position can lie outside the dialog.
bool KelvraConfirmDialog::onScrim(const QPoint& position) const
{
    return rect().contains(position) && !m_card->geometry().contains(position);
}

void KelvraConfirmDialog::mousePressEvent(QMouseEvent* event)
{
    // Remembers whether the press began on the scrim, so that a drag from the card out to the
    // scrim does not dismiss.
    m_scrimPressed = event->button() == Qt::LeftButton && onScrim(event->position().toPoint());
    event->accept();
}

void KelvraConfirmDialog::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    const bool tapped = m_scrimPressed && event->button() == Qt::LeftButton && onScrim(event->position().toPoint());
    // Cleared before dismiss(), which may end in the dialog's deletion.
    m_scrimPressed = false;
    if (tapped) {
        dismiss();
    }
}

bool KelvraConfirmDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize) {
        // A child's geometry is in its parent's coordinates, so the parent's rect(), starting at
        // 0,0, covers it exactly.
        setGeometry(parentWidget()->rect());
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kelvra
