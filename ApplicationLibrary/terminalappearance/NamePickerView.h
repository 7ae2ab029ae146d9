#pragma once
// The searchable list the theme and font pickers share: with an empty search, an optional
// leading section of fixed rows and one section per initial; with a search text, one
// section of the matches under the search header. A check mark on the selected name. A
// click selects the row's name, hands it to the selection action once and closes the picker
// (pops it off its navigation stack).

#include "ApplicationLibrary/foundation/GroupedForm.h"

#include <QFont>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;

namespace kelvra {


class NamePickerView : public QWidget {
    Q_OBJECT

public:
    struct FixedRow {
        QString label;
        QString name;
    };

    struct Setup {
        QString title;
        QString searchHeader;
        QStringList pool;
        QString selected;
        std::function<void(const QString&)> onSelect;
        // Rows above the initial sections, shown only while nothing is searched.
        QList<FixedRow> fixedRows;
        // The font of a row's label; the form's own font when none is given.
        std::function<std::optional<QFont>(const QString& name)> rowFont;
    };

    explicit NamePickerView(Setup setup, const QString& objectName, QWidget* parent = nullptr);

    const QStringList& pool() const { return m_setup.pool; }
    const QString& selected() const { return m_setup.selected; }
    QLineEdit* searchField() const { return m_search; }
    GroupedForm* form() const { return m_form; }

    void select(const QString& name);

private:
    void rebuild();
    QWidget* row(const QString& label, const QString& name);

    Setup m_setup;
    QLineEdit* m_search = nullptr;
    QPointer<GroupedForm> m_form;
};

} // namespace kelvra
