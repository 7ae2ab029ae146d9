#include "ApplicationLibrary/foundation/PlatformSheet.h"

#include "ApplicationLibrary/foundation/NavigationSheet.h"
#include "ApplicationLibrary/foundation/NavigationStackCompat.h"

#include <QVBoxLayout>

namespace kelvra {

PlatformSheet::PlatformSheet(QWidget* content, PlatformSheetSize size, QWidget* parent)
    : QDialog(parent)
    , m_size(size)
{
    setObjectName(QStringLiteral("kelvra.sheet"));
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new NavigationStackCompat(content, this);
    m_stack->setMinimumSize(size.minimumSize());
    layout->addWidget(m_stack);
    showTitle();
    connect(m_stack, &NavigationStackCompat::currentTitleChanged, this, &PlatformSheet::showTitle);
}

void PlatformSheet::showTitle()
{
    // A titled container names its page only in its own heading, or leaves it to its content.
    QString title = m_stack->currentTitle();
    if (const auto* container = qobject_cast<const NavigationSheet*>(m_stack->currentPage()); container && title.isEmpty()) {
        title = container->title().value_or(container->content()->windowTitle());
    }
    setWindowTitle(title);
}

void PlatformSheet::setVisible(bool visible)
{
    // Fixed before the window manager first sees the window, so it never offers to resize it.
    if (visible && !isVisible()) {
        adjustSize();
        setFixedSize(size().expandedTo(minimumSizeHint()));
    }
    QDialog::setVisible(visible);
}

bool PlatformSheet::dismiss(QWidget* inside)
{
    for (QWidget* widget = inside; widget; widget = widget->parentWidget()) {
        if (auto* sheet = qobject_cast<PlatformSheet*>(widget)) {
            sheet->reject();
            return true;
        }
    }
    return false;
}

} // namespace kelvra
