/*
 * Stacks an optional title, the given content and an optional Done button into one widget. Parts
 * that are not asked for are not created, so titleLabel() and doneButton() return null for them.
 */
#include "ApplicationLibrary/profiles/editors/NavigationSheet.h"

#include "ApplicationLibrary/profiles/editors/ProfileWords.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvra {

NavigationSheet::NavigationSheet(std::optional<QString> title, SheetSize size, bool showDoneButton,
                                 std::function<void()> onDismiss, QWidget* content, QWidget* parent)
    : QWidget(parent), m_size(size), m_content(content)
{
    setObjectName(QStringLiteral("navigationSheet"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (title) {
        m_title = new QLabel(*title);
        m_title->setObjectName(QStringLiteral("navigationSheet.title"));
        // Plain text keeps a title containing "<" from being read as markup.
        m_title->setTextFormat(Qt::PlainText);
        QFont font = m_title->font();
        font.setBold(true);
        font.setPixelSize(15);
        m_title->setFont(font);
        m_title->setContentsMargins(20, 20, 20, 12);
        layout->addWidget(m_title);
        setWindowTitle(*title);
    }
    // The stretch gives the content all the spare height, while title and button bar keep their
    // own.
    layout->addWidget(m_content, 1);
    if (showDoneButton) {
        m_done = new QPushButton(ProfileWords::standard(QStringLiteral("Done")));
        m_done->setObjectName(QStringLiteral("navigationSheet.done"));
        // Inside a QDialog an auto-default button can be pressed by Enter; turning that off keeps
        // Enter in a content field from closing the sheet.
        m_done->setAutoDefault(false);
        connect(m_done, &QPushButton::clicked, this, [onDismiss = std::move(onDismiss)] {
            // Calling an empty std::function throws, so a sheet made without a callback gets a
            // button that does nothing.
            if (onDismiss) {
                onDismiss();
            }
        });
        auto* bar = new QHBoxLayout;
        bar->setContentsMargins(16, 8, 16, 12);
        bar->addStretch(1);
        bar->addWidget(m_done);
        layout->addLayout(bar);
    }
}

} // namespace kelvra
