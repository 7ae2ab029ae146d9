/*
 * Wraps the code editor in a bare widget for the terminal configuration text, passing the binding
 * straight through.
 */
#include "MacLibrary/Editors/GhosttyConfigEditorWrapperView.h"

#include "MacLibrary/Editors/CodeEditTextView.h"

#include <QVBoxLayout>

namespace kelvra {

GhosttyConfigEditorWrapperView::GhosttyConfigEditorWrapperView(KelvraBinding<QString> text, QWidget* parent)
    : QWidget(parent), m_textView(new CodeEditTextView(std::move(text), true, CodeLanguage::toml))
{
    setObjectName(QStringLiteral("ghosttyConfigEditor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The text view was created without a parent; adding it to the layout makes this widget its
    // parent, which then deletes it.
    layout->addWidget(m_textView);
}

std::function<QWidget*(KelvraBinding<QString>)> GhosttyConfigEditorWrapperView::factory()
{
    return [](KelvraBinding<QString> text) -> QWidget* { return new GhosttyConfigEditorWrapperView(std::move(text)); };
}

} // namespace kelvra
