/*
 * Stores the new text before signalling, so a listener that reads it back sees it.
 */
#include "ApplicationLibrary/screens/KelvraToastText.h"

namespace kelvra {

void KelvraToastText::setValue(const std::optional<QString>& value)
{
    if (value == m_value) {
        return;
    }
    m_value = value;
    Q_EMIT valueChanged();
}

} // namespace kelvra
