#pragma once
// The frame the about, privacy-policy and licences screens share: the product background,
// the top bar with the screen's title and back action, and a scroll view holding the
// screen's content.

#include <QString>

#include <functional>

class QWidget;

namespace kelvra {

// Fills `screen` with the frame around `content` (which it takes over).
void kelvraLegalScreenFrame(QWidget* screen, const QString& title, std::function<void()> onBack, QWidget* content);

} // namespace kelvra
