/*
 * Shows a connection issue with two recovery buttons and a hint below them. Issue, texts and busy
 * flag are stored as members, and each setter changes one of them and calls refresh(), which
 * rewrites all labels and buttons. The setters can therefore be called in any order. The actions
 * are handed to the buttons at construction and stay the same afterwards.
 */
#include "ApplicationLibrary/home/KelvraDataPlaneIssueBanner.h"

#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraTextButton.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kelvra {
namespace {

KelvraTextLabel* wrappedLabel(const QColor& color, QWidget* parent)
{
    auto* label = new KelvraTextLabel(QString(), KelvraTypography::body(), color, parent);
    label->setWrapping(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

} // namespace

// The labels and buttons start with empty texts and are children of the banner, which deletes
// them; refresh() at the end of the constructor fills them in.
KelvraDataPlaneIssueBanner::KelvraDataPlaneIssueBanner(KelvraDataPlaneHealth::Issue issue, KelvraRecoveryStrings strings,
    bool busy, std::function<void()> onChangeRegion, std::function<void()> onDisconnectAndRefresh, QWidget* parent)
    : QWidget(parent)
    , m_issue(issue)
    , m_strings(std::move(strings))
    , m_busy(busy)
    , m_issueLabel(wrappedLabel(KelvraColors::error(), this))
    , m_changeRegion(new KelvraCompactSecondaryButton(QString(), true, std::move(onChangeRegion), this))
    , m_disconnectAndRefresh(new KelvraCompactSecondaryButton(QString(), true, std::move(onDisconnectAndRefresh), this))
    , m_hint(wrappedLabel(KelvraColors::textSecondary(), this))
{
    setObjectName(QStringLiteral("kelvra.recovery"));
    m_issueLabel->setObjectName(QStringLiteral("kelvra.recovery.issue"));
    m_changeRegion->setObjectName(QStringLiteral("kelvra.recovery.region"));
    m_disconnectAndRefresh->setObjectName(QStringLiteral("kelvra.recovery.refresh"));
    m_hint->setObjectName(QStringLiteral("kelvra.recovery.hint"));

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(buttonSpacing);
    // Equal stretch shares the row's width evenly, whatever the lengths of the two titles.
    buttons->addWidget(m_changeRegion, 1);
    buttons->addWidget(m_disconnectAndRefresh, 1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(sideInset, 0, sideInset, bottomInset);
    column->setSpacing(spacing);
    column->addWidget(m_issueLabel);
    column->addLayout(buttons);
    column->addWidget(m_hint);
    // Maximum makes the height hint an upper limit, so a surrounding layout gives spare height to
    // other items instead of stretching the banner.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    refresh();
}

QString KelvraDataPlaneIssueBanner::issueText(KelvraDataPlaneHealth::Issue issue, const KelvraRecoveryStrings& strings)
{
    // Any issue other than noTraffic gets the unreachable text, and so would a newly added value
    // until it is handled here.
    return issue == KelvraDataPlaneHealth::Issue::noTraffic ? strings.noTraffic : strings.nodeUnreachable;
}

void KelvraDataPlaneIssueBanner::setIssue(KelvraDataPlaneHealth::Issue issue)
{
    m_issue = issue;
    refresh();
}

void KelvraDataPlaneIssueBanner::setStrings(const KelvraRecoveryStrings& strings)
{
    m_strings = strings;
    refresh();
}

void KelvraDataPlaneIssueBanner::setBusy(bool busy)
{
    m_busy = busy;
    refresh();
}

void KelvraDataPlaneIssueBanner::refresh()
{
    m_issueLabel->setText(issueText(m_issue, m_strings));
    m_changeRegion->setTitle(m_strings.changeRegion);
    m_disconnectAndRefresh->setTitle(m_strings.disconnectAndRefresh);
    m_hint->setText(m_strings.disconnectAndRefreshHint);
    // Busy blocks both actions together. The banner does not clear the flag itself, so the buttons
    // stay disabled until setBusy(false).
    m_changeRegion->setEnabled(!m_busy);
    m_disconnectAndRefresh->setEnabled(!m_busy);
}

} // namespace kelvra
