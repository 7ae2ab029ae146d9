/*
 * Paints a translucent layer with a centred card on it, and keeps the card's words in step with
 * the monitor it was given. The constructor builds the widgets once with empty texts; refresh()
 * then writes the texts and decides which rows show. It runs at construction, when the monitor
 * reports a change, after new strings arrive and after the first button is pressed. Presses go to
 * the monitor, whose answer comes back through stateChanged, except that openSettings() answers
 * directly and its failure is remembered here for the notice. The monitor is held weakly, so the
 * panel goes blank or idle rather than crashing if the monitor is destroyed first.
 */
#include "ApplicationLibrary/screens/KelvraSystemSetupGate.h"

#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraTextButton.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"
#include "ApplicationLibrary/screens/KelvraSystemSetupMonitor.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace kelvra {

namespace {

using Kind = KelvraExtensionSetupState::Kind;

constexpr int waitingSpacing = 10;
constexpr int buttonSpacing = 12;

// The small spinner of the waiting line: an arc turning once a second.
class Spinner : public QWidget {
public:
    static constexpr int side = 16;

    Spinner()
        : m_turn(new QVariantAnimation(this))
    {
        setFixedSize(side, side);
        // Clicks on the spinner go to the widget beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_turn->setStartValue(0.0);
        m_turn->setEndValue(360.0);
        m_turn->setDuration(1000);
        // -1 repeats without end; 0 and 360 degrees draw the same picture, so the restart does not
        // show as a jump.
        m_turn->setLoopCount(-1);
        connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& angle) {
            m_angle = angle.toReal();
            update();
        });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset leaves room for the pen: 16 pixels less 2 on either side is a 12 pixel ring,
        // and half of the 2 pixel stroke falls outside it.
        const QRectF ring = QRectF(rect()).adjusted(2, 2, -2, -2);
        QColor track = KelvraColors::textTertiary();
        track.setAlphaF(0.35f);
        painter.setPen(QPen(track, 2));
        painter.drawEllipse(ring);
        painter.setPen(QPen(KelvraColors::textSecondary(), 2, Qt::SolidLine, Qt::RoundCap));
        // drawArc counts in sixteenths of a degree, anticlockwise from three o'clock, so the minus
        // sign makes the arc turn clockwise. At 90 degrees it starts at -1440, which is six
        // o'clock, and spans 1600, which is 100 degrees.
        painter.drawArc(ring, int(-m_angle * 16), 100 * 16);
    }
    // The animation runs only while the spinner is on screen, so a hidden gate causes no repaints.
    void showEvent(QShowEvent*) override { m_turn->start(); }
    void hideEvent(QHideEvent*) override { m_turn->stop(); }

private:
    QVariantAnimation* m_turn;
    qreal m_angle = 0;
};

// Fills only the rounded shape; the corners outside it stay unpainted and show the gate's layer.
class Card : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), KelvraSystemSetupGate::cardRadius, KelvraSystemSetupGate::cardRadius);
        painter.fillPath(shape, KelvraColors::surface());
    }
};

// Makes an empty label that breaks long lines. It has no parent yet: the card's layout adopts it,
// and refresh() supplies the text.
KelvraTextLabel* wrapped(const KelvraTextStyle& style, const QColor& color, const char* name)
{
    auto* label = new KelvraTextLabel(QString(), style, color);
    label->setObjectName(QString::fromLatin1(name));
    label->setWrapping(true);
    label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    return label;
}

} // namespace

KelvraSystemSetupGate::KelvraSystemSetupGate(KelvraSystemSetupMonitor& monitor, KelvraSystemSetupStrings strings,
                                             QWidget* parent)
    : QWidget(parent)
    , m_monitor(&monitor)
    , m_strings(std::move(strings))
    , m_card(new Card)
    , m_title(wrapped(KelvraTypography::title(), KelvraColors::textPrimary(), "kelvra.systemSetup.title"))
    , m_message(wrapped(KelvraTypography::bodyLarge(), KelvraColors::textSecondary(), "kelvra.systemSetup.message"))
    , m_helper(wrapped(KelvraTypography::body(), KelvraColors::textSecondary(), "kelvra.systemSetup.helper"))
    , m_waiting(wrapped(KelvraTypography::body(), KelvraColors::accent(), "kelvra.systemSetup.waiting"))
    , m_notice(wrapped(KelvraTypography::body(), KelvraColors::textSecondary(), "kelvra.systemSetup.notice"))
    , m_primary(new KelvraPrimaryButton(QString(), true, [this] { openSettings(); }))
    , m_secondary(new KelvraSecondaryButton(QString(), true, [this] { requestActivation(); }))
{
    setObjectName(QStringLiteral("kelvra.systemSetup.gate"));
    // Qt must not clear the area first, because paintEvent() blends its layer over what lies
    // underneath.
    setAttribute(Qt::WA_NoSystemBackground);
    // Keyboard focus lands on the gate, never behind it.
    setFocusPolicy(Qt::StrongFocus);
    m_card->setObjectName(QStringLiteral("kelvra.systemSetup.card"));
    m_card->setMaximumWidth(cardMaximumWidth);
    m_primary->setObjectName(QStringLiteral("kelvra.systemSetup.openSettings"));
    m_secondary->setObjectName(QStringLiteral("kelvra.systemSetup.requestAgain"));

    auto* waiting = new QHBoxLayout;
    waiting->setSpacing(waitingSpacing);
    waiting->addWidget(new Spinner, 0, Qt::AlignVCenter);
    waiting->addWidget(m_waiting, 1, Qt::AlignVCenter);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(buttonSpacing);
    buttons->addWidget(m_primary);
    buttons->addWidget(m_secondary);

    // Installing this layout makes the card the parent of the labels, spinner and buttons,
    // including those in the two nested rows.
    auto* card = new QVBoxLayout(m_card);
    card->setContentsMargins(cardPadding, cardPadding, cardPadding, cardPadding);
    card->setSpacing(cardSpacing);
    card->addWidget(m_title);
    card->addWidget(m_message);
    card->addWidget(m_helper);
    card->addLayout(waiting);
    card->addLayout(buttons);
    card->addWidget(m_notice);

    // With stretches of 1, 100 and 1 the card takes nearly all of a narrow window, and its maximum
    // width hands the rest to the sides in a wide one. Leaving margins aside, a width of 1000
    // gives a card of 560 with 220 on either side.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(m_card, 100);
    row->addStretch(1);
    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);

    // The notice belongs to the last press, so a changed state removes it. The monitor signals
    // only real changes, so a poll that finds nothing new leaves the notice standing.
    connect(&monitor, &KelvraSystemSetupMonitor::stateChanged, this, [this] {
        m_settingsUnavailable = false;
        refresh();
    });
    // The signal reports later changes only, so the first texts have to be filled in here.
    refresh();
}

void KelvraSystemSetupGate::setStrings(const KelvraSystemSetupStrings& strings)
{
    m_strings = strings;
    refresh();
}

QString KelvraSystemSetupGate::message() const
{
    if (!m_monitor) {
        return {};
    }
    const KelvraExtensionSetupState& state = m_monitor->state().extensionState;
    switch (state.kind()) {
    // These three kinds share one text, so a check still under way reads like a pending approval.
    case Kind::checking:
    case Kind::active:
    case Kind::awaitingApproval:
        return m_strings.awaiting;
    case Kind::notInApplications:
        return m_strings.notInApplications;
    case Kind::rebootRequired:
        return m_strings.reboot;
    case Kind::failed:
        // A prefix "Failed:" and a message "timed out" give "Failed: timed out".
        return m_strings.failedPrefix + QLatin1Char(' ') + state.message();
    }
    return {};
}

QString KelvraSystemSetupGate::helperLine() const
{
    if (!m_monitor) {
        return {};
    }
    const KelvraSystemSetupState& state = m_monitor->state();
    switch (state.helperState) {
    case KelvraHelperSetupState::unknown:
        return {};
    case KelvraHelperSetupState::enabled:
        return m_strings.helperEnabled;
    case KelvraHelperSetupState::requiresApproval:
    case KelvraHelperSetupState::notRegistered:
        // The monitor turns a helper that was not found into notRegistered with helperAvailable
        // false, so the flag is what tells "needed" from "unavailable" here.
        return state.helperAvailable ? m_strings.helperNeeded : m_strings.helperUnavailable;
    }
    return {};
}

void KelvraSystemSetupGate::refresh()
{
    // Outside the install folder the first button shows the program's file instead of the
    // settings, and asking again is not offered, since the monitor would report the same folder
    // problem.
    const bool notInInstallFolder = m_monitor && m_monitor->state().extensionState.kind() == Kind::notInApplications;
    m_title->setText(m_strings.title);
    m_message->setText(message());
    const QString helper = helperLine();
    m_helper->setText(helper);
    // A hidden label gives up its row, so an empty line leaves no gap in the card.
    m_helper->setVisible(!helper.isEmpty());
    m_waiting->setText(m_strings.waiting);
    m_primary->setTitle(notInInstallFolder ? m_strings.showInFinder : m_strings.openSettings);
    m_secondary->setTitle(m_strings.requestAgain);
    m_secondary->setVisible(!notInInstallFolder);
    m_notice->setText(m_strings.settingsUnavailable);
    m_notice->setVisible(m_settingsUnavailable);
}

void KelvraSystemSetupGate::openSettings()
{
    if (m_monitor) {
        // A successful press also clears the notice of an earlier failed one. Opening settings
        // does not alter the monitor's state, so no signal follows and the refresh must be made
        // here.
        m_settingsUnavailable = !m_monitor->openSettings();
        refresh();
    }
}

void KelvraSystemSetupGate::requestActivation()
{
    if (m_monitor) {
        // The task is not awaited: the outcome arrives through stateChanged, and presses during a
        // running request are absorbed by the monitor.
        m_monitor->requestActivation();
    }
}

void KelvraSystemSetupGate::paintEvent(QPaintEvent*)
{
    QColor layer = KelvraColors::background();
    layer.setAlphaF(float(layerOpacity));
    QPainter(this).fillRect(rect(), layer);
}

// The panel takes every click and scroll as its own, so nothing under it reacts.
void KelvraSystemSetupGate::mousePressEvent(QMouseEvent* event)
{
    // QWidget's own handler ignores a press, and Qt then offers it to the parent; accepting it
    // ends that here.
    event->accept();
}

void KelvraSystemSetupGate::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void KelvraSystemSetupGate::wheelEvent(QWheelEvent* event)
{
    event->accept();
}

} // namespace kelvra
