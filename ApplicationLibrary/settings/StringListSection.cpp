/*
 * Edits a list of strings inside a collapsible group. The rules in StringListEditing are pure
 * functions that return a new result, while StringListSection keeps the current list in m_items. A
 * click or Return leads to addItem or removeItem, which pass the rule's result to setItems; that
 * stores it, redraws the rows and then emits changed. The constructor draws the first rows through
 * showItems directly, so building a section emits nothing.
 */
#include "ApplicationLibrary/settings/StringListSection.h"

#include "ApplicationLibrary/foundation/FormTextStyle.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvra {

namespace {

// Used for comparison only; stored entries keep the code points they came with. For example, "e"
// followed by U+0301 and the single U+00E9 both become U+00E9 and so compare equal.
QString normalized(const QString& text) { return text.normalized(QString::NormalizationForm_C); }

// An invalid colour, such as a default QColor(), selects the untinted icon.
QToolButton* listButton(const QString& symbol, const QColor& color, const QString& name)
{
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIcon(color.isValid() ? KelvraIcons::tinted(symbol, color) : KelvraIcons::icon(symbol));
    button->setIconSize(QSize(16, 16));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// The text stored is the trimmed one, not its normalised form. With "home" listed, " home " gives
// none, while "Home" is appended at the end because case counts.
std::optional<QStringList> StringListEditing::added(const QStringList& items, const QString& input)
{
    const QString text = input.trimmed();
    if (text.isEmpty() || contains(items, text)) {
        return std::nullopt;
    }
    QStringList result = items;
    result.append(text);
    return result;
}

// `text` is not trimmed here, so an entry that the caller supplied with blanks around it can still
// be matched. The remaining entries keep their order.
QStringList StringListEditing::removed(const QStringList& items, const QString& text)
{
    QStringList result;
    const QString removedText = normalized(text);
    for (const QString& item : items) {
        if (normalized(item) != removedText) {
            result.append(item);
        }
    }
    return result;
}

bool StringListEditing::contains(const QStringList& items, const QString& text)
{
    const QString wanted = normalized(text);
    return std::any_of(items.begin(), items.end(), [&](const QString& item) { return normalized(item) == wanted; });
}

QWidget* stringListEntryRow(const QString& text, std::function<void()> remove, const QString& name)
{
    auto* row = new QWidget;
    row->setObjectName(name);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(text);
    // QLabel's default format detection could render an entry that looks like markup as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(name + QStringLiteral(".text"));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(label, 1);
    QToolButton* button = listButton(QStringLiteral("minus.circle.fill"), KelvraColors::error(), name + QStringLiteral(".remove"));
    QObject::connect(button, &QToolButton::clicked, button, [remove = std::move(remove)] { remove(); });
    layout->addWidget(button);
    return row;
}

StringListAddRow::StringListAddRow(const QString& placeholder, std::function<void()> add, const QString& name, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(name);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_field = new QLineEdit;
    m_field->setObjectName(name + QStringLiteral(".field"));
    m_field->setPlaceholderText(placeholder);
    layout->addWidget(m_field, 1);
    auto* button = listButton(QStringLiteral("plus.circle.fill"), QColor(), name + QStringLiteral(".add"));
    // The field starts empty and textChanged has not fired yet, so the matching disabled state is
    // set by hand.
    button->setEnabled(false);
    m_add = button;
    layout->addWidget(button);
    // The test is on the raw text: a single blank enables the button, although the section's add
    // rule then rejects it.
    connect(m_field, &QLineEdit::textChanged, button, [button](const QString& text) { button->setEnabled(!text.isEmpty()); });
    connect(m_field, &QLineEdit::returnPressed, this, [add] { add(); });
    connect(button, &QToolButton::clicked, this, [add] { add(); });
}

StringListSection::StringListSection(const QString& title, const QString& placeholder, QStringList items, const QString& name,
                                     QWidget* parent)
    : QWidget(parent)
    , m_title(title)
    , m_name(name)
    , m_items(std::move(items))
{
    setObjectName(name);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* header = new QToolButton;
    header->setObjectName(name + QStringLiteral(".header"));
    header->setCheckable(true);
    header->setChecked(false);
    header->setAutoRaise(true);
    header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header->setArrowType(Qt::RightArrow);
    header->setText(title);
    m_header = header;
    auto* headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->addWidget(header, 1);
    m_count = new QLabel;
    m_count->setObjectName(name + QStringLiteral(".count"));
    m_count->setTextFormat(Qt::PlainText);
    FormTextStyle::makeSecondary(m_count);
    headerRow->addWidget(m_count);
    layout->addLayout(headerRow);
    m_body = new QWidget;
    m_body->setObjectName(name + QStringLiteral(".body"));
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(18, 0, 0, 0);
    // The entries have a layout of their own, so showItems can empty it without touching the add
    // row below.
    m_entries = new QVBoxLayout;
    m_entries->setSpacing(4);
    body->addLayout(m_entries);
    m_addRow = new StringListAddRow(placeholder, [this] { addItem(); }, name + QStringLiteral(".addRow"));
    body->addWidget(m_addRow);
    // toggled fires only on a change, so the body must be hidden by hand to match the unchecked
    // header.
    m_body->setVisible(false);
    layout->addWidget(m_body);
    connect(header, &QToolButton::toggled, this, [this, header](bool open) {
        header->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        m_body->setVisible(open);
    });
    showItems();
}

bool StringListSection::isExpanded() const { return m_header->isChecked(); }

void StringListSection::addItem()
{
    if (const std::optional<QStringList> items = StringListEditing::added(m_items, m_addRow->field()->text())) {
        setItems(*items);
    }
    // The field is cleared for a rejected text too; clearing fires textChanged, which disables the
    // add button again.
    m_addRow->field()->clear();
}

void StringListSection::removeItem(const QString& text) { setItems(StringListEditing::removed(m_items, text)); }

// m_items is replaced before the signal goes out, so a slot that calls items() reads the new list.
void StringListSection::setItems(QStringList items)
{
    m_items = std::move(items);
    showItems();
    Q_EMIT changed(m_items);
}

void StringListSection::showItems()
{
    // Only a non-empty list shows its count; an empty one shows no zero.
    m_count->setText(m_items.isEmpty() ? QString() : QString::number(m_items.size()));
    m_count->setVisible(!m_items.isEmpty());
    while (QLayoutItem* item = m_entries->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // takeAt hands over only the layout item; the row widget is still a child of m_body.
            // Its deletion is deferred because this may run inside the click of that row's own
            // remove button, and deleting at once would destroy the sender and the running lambda.
            widget->deleteLater();
        }
        delete item;
    }
    for (int i = 0; i < m_items.size(); ++i) {
        const QString text = m_items[i];
        // The index serves only the object name. Removal goes by the captured copy of the text, so
        // it doesn't depend on positions.
        m_entries->addWidget(stringListEntryRow(text, [this, text] { removeItem(text); }, m_name + QStringLiteral(".entry.%1").arg(i)));
    }
}

} // namespace kelvra
