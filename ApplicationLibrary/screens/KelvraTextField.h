#pragma once
// The product's one-line text field on dark screens: primary text with the accent as caret
// and selection colour, a placeholder in the tertiary colour, on a faint surface with a thin
// outline. Disabled, it dims its text and takes no input.

#include <QLineEdit>

namespace kelvra {

class KelvraTextField : public QLineEdit {
    Q_OBJECT

public:
    static constexpr int fieldHeight = 48;
    static constexpr int cornerRadius = 12;
    static constexpr int horizontalPadding = 14;

    explicit KelvraTextField(const QString& placeholder, QWidget* parent = nullptr);
};

} // namespace kelvra
