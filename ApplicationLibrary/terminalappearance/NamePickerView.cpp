/*
 * Shows a pool of names as clickable rows and rebuilds the whole list whenever the search text
 * changes. Every click ends in select, which records the name, runs the selection action, and then
 * either pops the page or rebuilds the list to move the check mark. The action may destroy the
 * view, so select checks for that before it touches any member again. Rows appear in the order of
 * the pool, which is not sorted here.
 */
#include "ApplicationLibrary/terminalappearance/NamePickerView.h"

#include "ApplicationLibrary/foundation/FormSection.h"
#include "ApplicationLibrary/foundation/FormTextStyle.h"
#include "ApplicationLibrary/foundation/GroupedForm.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"
#include "ApplicationLibrary/foundation/NavigationStackCompat.h"
#include "ApplicationLibrary/terminalappearance/NamePickerSections.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace kelvra {

namespace {

constexpr int checkSize = 14;

// A row whose whole rectangle takes the click, not only its text.
class PickerRow : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

    // Uses the layout without a check, so a row needs one before it is first measured; row() sets
    // it right after creation.
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }

protected:
    // Draws only the shading, since the text and the check mark are child labels that paint
    // themselves on top.
    void paintEvent(QPaintEvent*) override
    {
        if (isDown() || hasFocus()) {
            QPainter painter(this);
            QColor shade = palette().color(QPalette::Highlight);
            // Pressed wins over focused: a focused row goes from 8 to 18 percent while it is held
            // down.
            shade.setAlphaF(isDown() ? 0.18F : 0.08F);
            painter.fillRect(rect(), shade);
        }
    }
};

} // namespace

NamePickerView::NamePickerView(Setup setup, const QString& objectName, QWidget* parent)
    : QWidget(parent)
    , m_setup(std::move(setup))
{
    // Set before the first rebuild, which derives the names of the list and its rows from it.
    setObjectName(objectName);
    // Reads the member, because the parameter has already been moved from.
    setWindowTitle(m_setup.title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    m_search = new QLineEdit;
    m_search->setObjectName(objectName + QStringLiteral(".search"));
    m_search->setClearButtonEnabled(true);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 0, 12, 0);
    searchRow->addWidget(m_search);
    layout->addLayout(searchRow);
    connect(m_search, &QLineEdit::textChanged, this, &NamePickerView::rebuild);
    // The empty field sends no textChanged at the start, so the first list is built by hand.
    rebuild();
}

void NamePickerView::rebuild()
{
    // A rebuild can come from a click on a row inside this form, so deletion waits for the event
    // loop. Once hidden, the old form takes no space in the layout.
    if (m_form) {
        m_form->hide();
        m_form->deleteLater();
    }
    m_form = groupedForm();
    m_form->setObjectName(objectName() + QStringLiteral(".list"));
    const QString search = m_search->text();
    if (!search.isEmpty()) {
        auto* matches = new FormSection(m_setup.searchHeader);
        // With no match the section is still added, showing its header without rows.
        for (const QString& name : NamePickerSections::filtered(m_setup.pool, search)) {
            matches->addRow(row(name, name));
        }
        m_form->add(matches);
    } else {
        if (!m_setup.fixedRows.isEmpty()) {
            auto* fixed = new FormSection;
            for (const FixedRow& entry : std::as_const(m_setup.fixedRows)) {
                fixed->addRow(row(entry.label, entry.name));
            }
            m_form->add(fixed);
        }
        for (const NamePickerSections::Section& section : NamePickerSections::grouped(m_setup.pool)) {
            auto* box = new FormSection(section.key);
            for (const QString& name : section.names) {
                box->addRow(row(name, name));
            }
            m_form->add(box);
        }
    }
    // The constructor installs the QVBoxLayout that this cast relies on. The stretch of 1 gives
    // the list all the height the search field leaves.
    static_cast<QVBoxLayout*>(layout())->addWidget(m_form, 1);
}

QWidget* NamePickerView::row(const QString& label, const QString& name)
{
    auto* button = new PickerRow;
    button->setObjectName(objectName() + QStringLiteral(".row"));
    // The row's label may differ from the name it selects, so the name is kept on the button as
    // well.
    button->setProperty("name", name);
    // The button has no text of its own for assistive technology to read.
    button->setAccessibleName(label);
    // A click leaves the focus where it is, for instance in the search field, while the Tab key
    // still reaches the rows.
    button->setFocusPolicy(Qt::TabFocus);
    auto* rowLayout = new QHBoxLayout(button);
    rowLayout->setContentsMargins(0, 2, 0, 2);
    auto* text = new QLabel(label);
    text->setTextFormat(Qt::PlainText);
    // Presses on the label fall through to the button, which makes the whole row clickable.
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (m_setup.rowFont) {
        if (const auto font = m_setup.rowFont(name)) {
            text->setFont(*font);
        }
    }
    FormTextStyle::alignLeading(text);
    rowLayout->addWidget(text, 1);
    // Compares the name, not the label, so a fixed row is marked by what it selects.
    if (name == m_setup.selected) {
        auto* mark = new QLabel;
        mark->setObjectName(objectName() + QStringLiteral(".checkmark"));
        mark->setPixmap(KelvraIcons::tintedPixmap(QStringLiteral("checkmark"), KelvraColors::accent(), QSize(checkSize, checkSize)));
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        rowLayout->addWidget(mark, 0, Qt::AlignVCenter);
    }
    connect(button, &QAbstractButton::clicked, this, [this, name] { select(name); });
    return button;
}

void NamePickerView::select(const QString& name)
{
    m_setup.selected = name;
    // Turns null if the action below destroys this view.
    QPointer<NamePickerView> self(this);
    if (m_setup.onSelect) {
        m_setup.onSelect(name);
    }
    if (!self) {
        return;
    }
    // Pops only when this is the top page, because otherwise the pop would remove some other page.
    if (NavigationStackCompat* stack = NavigationStackCompat::of(this); stack && stack->currentPage() == this) {
        stack->pop();
    } else {
        rebuild();
    }
}

} // namespace kelvra
