/*
 * Stacks an optional bold heading, the caller's content widget and an optional button row in one
 * vertical layout. The constructor decides which parts exist, and the label and button pointers
 * stay null for parts left out. The button's text comes from retranslate(), which runs once at
 * construction and again on each language change.
 */
#include "ApplicationLibrary/foundation/NavigationSheet.h"

#include "ApplicationLibrary/localization/KelvraBundleWords.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvra {

NavigationSheet::NavigationSheet(std::optional<QString> title, SheetSize size, bool showDoneButton,
    std::function<void()> onDismiss, QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_title(std::move(title))
    , m_size(size)
    , m_content(content)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (m_title) {
        m_titleLabel = new QLabel(*m_title);
        m_titleLabel->setObjectName(QStringLiteral("kelvra.sheet.title"));
        m_titleLabel->setTextFormat(Qt::PlainText);
        QFont headline = m_titleLabel->font();
        headline.setBold(true);
        m_titleLabel->setFont(headline);
        m_titleLabel->setContentsMargins(20, 20, 20, 12);
        // Not the window title too: the sheet's navigation bar would show it a second time.
        layout->addWidget(m_titleLabel);
    }
    // Only the content has a stretch factor, so it takes the spare height while the heading and
    // the button row keep theirs.
    layout->addWidget(m_content, 1);
    if (showDoneButton) {
        auto* bar = new QHBoxLayout;
        bar->setContentsMargins(20, 12, 20, 20);
        bar->addStretch(1);
        m_done = new QPushButton;
        m_done->setObjectName(QStringLiteral("kelvra.sheet.done"));
        m_done->setDefault(true);
        // The button only runs the callback and closes nothing itself; with an empty callback a
        // press does nothing.
        connect(m_done, &QPushButton::clicked, this, [onDismiss = std::move(onDismiss)] {
            if (onDismiss) {
                onDismiss();
            }
        });
        bar->addWidget(m_done);
        layout->addLayout(bar);
    }
    retranslate();
}

void NavigationSheet::retranslate()
{
    if (m_done) {
        m_done->setText(KelvraBundleWords::standard(QStringLiteral("Done")));
    }
}

void NavigationSheet::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

} // namespace kelvra
