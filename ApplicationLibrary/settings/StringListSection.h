#pragma once
// The editor of a short ordered list of texts in the on-demand rule editors (Wi-Fi names,
// domains, server addresses): a collapsible group, closed at first, whose header shows the
// title and, for a non-empty list, the number of entries; inside, one row per entry with a
// remove button, then a field with an add button. The list belongs to the caller: every
// change goes out through `changed` at once.
//
// The add rule trims blanks and line breaks and adds nothing empty or already listed; the
// remove rule takes every equal entry. Equality is case-sensitive on texts in Unicode
// normalisation form C, so a composed and a decomposed accent are one entry. The entry row
// and the add row are also the evaluate-connection editor's.

#include <QLineEdit>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace kelvra {

namespace StringListEditing {
// The list after adding `input`, or none when nothing is added.
std::optional<QStringList> added(const QStringList& items, const QString& input);
QStringList removed(const QStringList& items, const QString& text);
bool contains(const QStringList& items, const QString& text);
} // namespace StringListEditing

// A row of the entry's text (plain, as it is) and a red remove button that runs `remove`.
QWidget* stringListEntryRow(const QString& text, std::function<void()> remove, const QString& name);

// A field with the placeholder and an add button, enabled while the field holds anything;
// Return and the button both run `add`.
class StringListAddRow : public QWidget {
    Q_OBJECT

public:
    StringListAddRow(const QString& placeholder, std::function<void()> add, const QString& name, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QAbstractButton* addButton() const { return m_add; }

private:
    QLineEdit* m_field;
    QAbstractButton* m_add;
};

class StringListSection : public QWidget {
    Q_OBJECT

public:
    // `title` and `placeholder` are shown as given; `name` prefixes the children's names.
    StringListSection(const QString& title, const QString& placeholder, QStringList items, const QString& name,
                      QWidget* parent = nullptr);

    const QStringList& items() const { return m_items; }
    bool isExpanded() const;
    QAbstractButton* header() const { return m_header; }
    QLabel* count() const { return m_count; }
    StringListAddRow* addRow() const { return m_addRow; }

Q_SIGNALS:
    void changed(const QStringList& items);

private:
    void addItem();
    void removeItem(const QString& text);
    void setItems(QStringList items);
    void showItems();

    QString m_title;
    QString m_name;
    QStringList m_items;
    QAbstractButton* m_header = nullptr;
    QLabel* m_count = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_entries = nullptr;
    StringListAddRow* m_addRow = nullptr;
};

} // namespace kelvra
