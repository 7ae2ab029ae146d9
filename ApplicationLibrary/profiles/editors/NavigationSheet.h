#pragma once
// A small container for sheets: an optional title line (shown as given, not translated) over
// the content, and an optional "Done" button that runs `onDismiss` and does nothing else.
// The size class does not change the layout; the presenter sizes the sheet.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace kelvra {

enum class SheetSize { large, medium };

class NavigationSheet : public QWidget {
    Q_OBJECT

public:
    // Takes over `content`.
    NavigationSheet(std::optional<QString> title, SheetSize size, bool showDoneButton, std::function<void()> onDismiss,
                    QWidget* content, QWidget* parent = nullptr);

    SheetSize size() const { return m_size; }
    QLabel* titleLabel() const { return m_title; }
    QPushButton* doneButton() const { return m_done; }
    QWidget* content() const { return m_content; }

private:
    SheetSize m_size;
    QLabel* m_title = nullptr;
    QPushButton* m_done = nullptr;
    QWidget* m_content;
};

} // namespace kelvra
