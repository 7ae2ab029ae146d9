#pragma once
// What the settings pages' tests share: letting a page settle, its pictures, and the
// system-extension variant for the length of a test.

#include "Library/core/Variant.h"

#include <QSize>
#include <QString>

#include <optional>

class QWidget;

namespace kelvra::test {

// Runs the event loop until it is idle with the blocking pool drained: the page's loads have
// ended and it has laid out and painted.
void settle();

// Saves the window of `widget` (resized to `size` first, when given) as settings/<name>.png.
void savePicture(QWidget* widget, const QString& name, std::optional<QSize> size = std::nullopt);

// The program runs as the system-extension variant while it lives.
struct ExtensionScope {
    ExtensionScope() : saved(Variant::useSystemExtension) { Variant::useSystemExtension = true; }
    ~ExtensionScope() { Variant::useSystemExtension = saved; }
    ExtensionScope(const ExtensionScope&) = delete;
    ExtensionScope& operator=(const ExtensionScope&) = delete;
    bool saved;
};

} // namespace kelvra::test
