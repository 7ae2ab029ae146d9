#pragma once
// The titled container of a sheet's content: the title (when given) in the headline font
// above the content, and, when asked for, a "Done" button that runs onDismiss.

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace kelvra {

class NavigationSheet : public QWidget {
    Q_OBJECT

public:
    enum class SheetSize { large, medium };
    Q_ENUM(SheetSize)

    // Takes ownership of `content`.
    NavigationSheet(std::optional<QString> title, SheetSize size, bool showDoneButton, std::function<void()> onDismiss,
        QWidget* content, QWidget* parent = nullptr);

    const std::optional<QString>& title() const { return m_title; }
    SheetSize sheetSize() const { return m_size; }
    QWidget* content() const { return m_content; }
    // Null without a title.
    QLabel* titleLabel() const { return m_titleLabel; }
    // Null unless the Done button was asked for.
    QPushButton* doneButton() const { return m_done; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    std::optional<QString> m_title;
    SheetSize m_size;
    QWidget* m_content;
    QLabel* m_titleLabel = nullptr;
    QPushButton* m_done = nullptr;
};

} // namespace kelvra
