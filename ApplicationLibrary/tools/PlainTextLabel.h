#pragma once
// A label that shows `text` exactly as given (never markup): the tools pages' texts from
// data and from the word tables alike.

#include <QLabel>

namespace kelvra {

inline QLabel* plainTextLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace kelvra
