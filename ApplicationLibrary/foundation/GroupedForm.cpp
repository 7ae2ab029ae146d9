/*
 * Stacks form sections in a scrolling column and sorts what it is given: a section goes into the
 * column directly, while a loose widget becomes a row of an implicit section. m_openSection
 * remembers that implicit section until a real section is added or the form is cleared, which is
 * what ends a run of loose rows.
 */
#include "ApplicationLibrary/foundation/GroupedForm.h"

#include "ApplicationLibrary/foundation/FormSection.h"

#include <QVBoxLayout>

namespace kelvra {

namespace {

constexpr int formMargin = 20;
constexpr int sectionGap = 20;

} // namespace

GroupedForm::GroupedForm(QWidget* parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setBackgroundRole(QPalette::Window);
    viewport()->setBackgroundRole(QPalette::Window);
    m_column = new QWidget;
    m_column->setObjectName(QStringLiteral("kelvra.form.column"));
    m_layout = new QVBoxLayout(m_column);
    m_layout->setContentsMargins(formMargin, formMargin, formMargin, formMargin);
    m_layout->setSpacing(sectionGap);
    m_layout->addStretch(1);
    setWidget(m_column);
}

void GroupedForm::add(QWidget* content)
{
    auto* section = qobject_cast<FormSection*>(content);
    if (!section) {
        if (!m_openSection) {
            auto* implicit = new FormSection;
            add(implicit);
            // Set only after the nested add, because adding a section resets m_openSection to
            // null.
            m_openSection = implicit;
        }
        m_openSection->addRow(content);
        return;
    }
    m_openSection = nullptr;
    // The stretch must stay the last item so that it pushes the sections to the top: with two
    // sections the count is 3 and the new one goes in at index 2.
    m_layout->insertWidget(m_layout->count() - 1, section);
    m_sections.append(section);
}

QList<FormSection*> GroupedForm::sections() const
{
    QList<FormSection*> alive;
    for (const QPointer<FormSection>& section : m_sections) {
        if (section) {
            alive.append(section);
        }
    }
    return alive;
}

void GroupedForm::clear()
{
    const QList<FormSection*> sections = this->sections();
    m_sections.clear();
    m_openSection = nullptr;
    qDeleteAll(sections);
}

GroupedForm* groupedForm(const QList<QWidget*>& content)
{
    auto* form = new GroupedForm;
    for (QWidget* widget : content) {
        form->add(widget);
    }
    return form;
}

} // namespace kelvra
