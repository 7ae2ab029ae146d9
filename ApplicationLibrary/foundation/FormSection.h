#pragma once
// One section of a grouped form: an optional header line over a rounded box that holds the
// section's rows one below the other, with a thin line between two rows. No footer and
// never collapsible.

#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace kelvra {

class FormSection : public QWidget {
    Q_OBJECT

public:
    // `header` is shown as given (plain text); an empty header shows no header line.
    explicit FormSection(const QString& header = {}, QWidget* parent = nullptr);

    // Takes ownership of `row`.
    void addRow(QWidget* row);
    // The rows still alive, in order.
    QList<QWidget*> rows() const;
    // The header line, or null when the section has none.
    QLabel* header() const { return m_header; }

private:
    class Box;

    QLabel* m_header = nullptr;
    Box* m_box = nullptr;
    QVBoxLayout* m_rowLayout = nullptr;
    QList<QPointer<QWidget>> m_rows;
};

// A section whose header is the localized `title` (looked up in the standard word tables)
// and whose body is `content`.
FormSection* headerSection(const QString& title, QWidget* content);
FormSection* headerSection(const QString& title, const QList<QWidget*>& rows);

} // namespace kelvra
