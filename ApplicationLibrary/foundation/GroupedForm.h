#pragma once
// The grouped form of the engine screens: a vertically scrolling column of form sections on
// the window's background. Rows handed to the form outside any section are gathered into
// sections without a header, one per run of such rows.

#include <QList>
#include <QPointer>
#include <QScrollArea>

class QVBoxLayout;

namespace kelvra {

class FormSection;

class GroupedForm : public QScrollArea {
    Q_OBJECT

public:
    explicit GroupedForm(QWidget* parent = nullptr);

    // Takes ownership of `content`: a FormSection is added as it is, any other widget as a
    // row of the form's trailing section without header.
    void add(QWidget* content);
    // The sections still alive, in order.
    QList<FormSection*> sections() const;
    // Removes and deletes every section.
    void clear();

private:
    QWidget* m_column = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QList<QPointer<FormSection>> m_sections;
    QPointer<FormSection> m_openSection;
};

// A grouped form holding `content` in order.
GroupedForm* groupedForm(const QList<QWidget*>& content = {});

} // namespace kelvra
