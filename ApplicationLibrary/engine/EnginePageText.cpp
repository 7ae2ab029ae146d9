/*
 * Builds the label without text or parent, leaving both to the caller; plain text keeps markup
 * from being interpreted.
 */
#include "ApplicationLibrary/engine/EnginePageText.h"

#include <QLabel>

namespace kelvra {

QLabel* centredPageText(const char* objectName)
{
    auto* label = new QLabel;
    label->setObjectName(QString::fromLatin1(objectName));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace kelvra
