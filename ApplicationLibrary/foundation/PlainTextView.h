#pragma once
// A read-only, selectable view of a text in the system fixed font (12 px, one font object
// for the whole process), with 16 px insets, lines wrapped at the view's width and never a
// horizontal scroll bar. The text is set once, when the view is made: a different text is
// shown by making a new view.

#include <QPlainTextEdit>

namespace kelvra {

class PlainTextView : public QPlainTextEdit {
    Q_OBJECT

public:
    static constexpr int inset = 16;
    static constexpr int fontSize = 12;

    explicit PlainTextView(const QString& content, QWidget* parent = nullptr);

    QString content() const { return m_content; }
    // Records a new content; the view keeps showing the text it was made with.
    void setContent(const QString& content) { m_content = content; }

    // The font every plain text view shares.
    static const QFont& sharedFont();

private:
    QString m_content;
};

} // namespace kelvra
