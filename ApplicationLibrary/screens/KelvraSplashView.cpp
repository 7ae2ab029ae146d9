/*
 * Stacks the wordmark, version, progress line and message in one column, centred between two equal
 * stretches. The version text is filled in at the end of construction and read again at each show,
 * while the message changes only through setMessage. Both the constructor and setMessage hide the
 * message label when its text is empty.
 */
#include "ApplicationLibrary/screens/KelvraSplashView.h"

#include "ApplicationLibrary/account/KelvraUiConfig.h"
#include "ApplicationLibrary/foundation/background/KelvraAppBackground.h"
#include "ApplicationLibrary/foundation/KelvraBrandWordmark.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraProgressLine.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"

#include <QVBoxLayout>

namespace kelvra {

namespace {
constexpr qreal wordmarkSize = 34;
constexpr qreal wordmarkTracking = 0.5;
constexpr qreal messageLineSpacing = 4;
} // namespace

KelvraSplashView::KelvraSplashView(const QString& message, QWidget* parent)
    : QWidget(parent)
    , m_version(new KelvraTextLabel(QString(), KelvraTypography::bodyStrong(), KelvraColors::textTertiary()))
    , m_progress(new KelvraProgressLine)
    , m_message(new KelvraTextLabel(message, KelvraTypography::bodyLargeStrong(), KelvraColors::textSecondary()))
{
    setObjectName(QStringLiteral("kelvra.splash"));
    KelvraAppBackground::attach(this);

    auto* wordmark = new KelvraBrandWordmark(wordmarkSize, KelvraColors::textPrimary(), wordmarkTracking,
                                             KelvraBrandWordmark::Style::Standard);
    wordmark->setObjectName(QStringLiteral("kelvra.splash.wordmark"));
    m_version->setObjectName(QStringLiteral("kelvra.splash.version"));
    m_version->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    m_progress->setObjectName(QStringLiteral("kelvra.splash.progress"));
    m_progress->setFixedHeight(progressHeight);
    m_message->setObjectName(QStringLiteral("kelvra.splash.message"));
    m_message->setWrapping(true);
    m_message->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_message->setLineSpacing(messageLineSpacing);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(sideInset, 0, sideInset, 0);
    // No automatic spacing: the gaps are just the explicit ones below. The 20 pixels above the
    // message are an item of their own and stay when the message is hidden.
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(wordmark, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    column->addWidget(m_version);
    column->addSpacing(40);
    column->addWidget(m_progress);
    column->addSpacing(20);
    column->addWidget(m_message);
    column->addStretch(1);
    m_version->setText(versionText());
    // Only once the label is in the layout: shown while it had no parent, it became a
    // window of its own for a moment.
    m_message->setVisible(!message.isEmpty());
}

QString KelvraSplashView::message() const
{
    return m_message->text();
}

void KelvraSplashView::setMessage(const QString& message)
{
    m_message->setText(message);
    // A hidden label takes no height in the column, so the rest of the group centres itself again.
    m_message->setVisible(!message.isEmpty());
}

QString KelvraSplashView::versionText()
{
    // The number is put in after the lookup, so a reworded text must keep its %1; without the
    // marker arg() has nowhere to place the version.
    return KelvraBundleWords::standard(QStringLiteral("v%1")).arg(KelvraUiConfig::version());
}

void KelvraSplashView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Picks up a version or wording that changed while the view was hidden. A view that stays on
    // screen keeps its text until it is shown again.
    m_version->setText(versionText());
}

} // namespace kelvra
