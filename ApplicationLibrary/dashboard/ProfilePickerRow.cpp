/*
 * Draws a profile as a card and turns mouse, menu and drag input into calls of the Actions it was
 * given. The constructor builds one of two forms for the row's whole life: a handle and a delete
 * button in edit mode, or a mark, menu button, spinner and share presenter otherwise. A left press
 * is remembered in m_pressed and ends either as a click on release or as a drag once the pointer
 * has moved far enough. startUpdate swaps the menu button for the spinner through setUpdating
 * until the update coroutine finishes.
 */
#include "ApplicationLibrary/dashboard/ProfilePickerRow.h"

#include "ApplicationLibrary/dashboard/DashboardWords.h"
#include "ApplicationLibrary/dashboard/ProfileDetailsRow.h"
#include "ApplicationLibrary/dashboard/ProfileShareMenu.h"
#include "ApplicationLibrary/dashboard/ProfileSharePresenter.h"
#include "ApplicationLibrary/foundation/CardStyleModifier.h"
#include "ApplicationLibrary/foundation/ElidedLabel.h"
#include "ApplicationLibrary/foundation/FormTextStyle.h"
#include "ApplicationLibrary/foundation/KelvraActivitySpinner.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kelvra {

namespace {

constexpr int kMarkSymbolSize = 16;
constexpr int kMenuSide = 32;
constexpr int kDeleteSymbolSize = 20;

QLabel* mark(const QString& symbol, const QColor& colour, bool shown, const QWidget* host)
{
    auto* label = new QLabel;
    // The width is fixed even when no symbol is drawn, so names line up in selected, unselected
    // and edit mode rows: 16 margin, 16 mark and 12 spacing put the name 44 px from the content's
    // leading edge.
    label->setFixedWidth(ProfilePickerRow::markWidth);
    label->setAlignment(Qt::AlignCenter);
    if (shown) {
        label->setPixmap(KelvraIcons::tintedPixmap(symbol, colour, QSize(kMarkSymbolSize, kMarkSymbolSize), host->devicePixelRatioF()));
    }
    return label;
}

// The name above its details: what the row and its drag preview share.
QWidget* nameAndDetails(const ProfilePreview& profile)
{
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* name = new ElidedLabel(profile.name);
    name->setObjectName(QStringLiteral("dashboard.pickerRow.name"));
    FormTextStyle::alignLeading(name);
    layout->addWidget(name);
    layout->addWidget(new ProfileDetailsRow(profile, ProfileDetailsRow::WordColour::secondary));
    return column;
}

QLabel* handle(const QWidget* host)
{
    QLabel* label = mark(QStringLiteral("line.3.horizontal"), FormTextStyle::secondary(host->palette()), true, host);
    label->setObjectName(QStringLiteral("dashboard.pickerRow.handle"));
    return label;
}

} // namespace

ProfilePickerRow::ProfilePickerRow(ProfilePreview profile, bool isSelected, bool isEditing, ProfileShareState::AlertSink alert,
    Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_profile(std::move(profile))
    , m_isSelected(isSelected)
    , m_isEditing(isEditing)
    , m_actions(std::move(actions))
    , m_sharing(new ProfileShareState(std::move(alert), this))
{
    setObjectName(QStringLiteral("dashboard.pickerRow.%1").arg(m_profile.id));
    setAcceptDrops(true);
    auto* content = new QWidget;
    auto* layout = new QHBoxLayout(content);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    if (m_isEditing) {
        layout->addWidget(handle(this));
    } else {
        QLabel* check = mark(QStringLiteral("checkmark"), palette().color(QPalette::Highlight), m_isSelected, this);
        check->setObjectName(QStringLiteral("dashboard.pickerRow.mark"));
        layout->addWidget(check);
    }
    layout->addWidget(nameAndDetails(m_profile), 1);
    if (m_isEditing) {
        auto* remove = new QToolButton;
        remove->setObjectName(QStringLiteral("dashboard.pickerRow.delete"));
        remove->setAutoRaise(true);
        remove->setIcon(KelvraIcons::tinted(QStringLiteral("minus.circle.fill"), KelvraColors::danger()));
        remove->setIconSize(QSize(kDeleteSymbolSize, kDeleteSymbolSize));
        remove->setAccessibleName(DashboardWords::standard(DashboardWords::deleteButton));
        connect(remove, &QToolButton::clicked, this, [this] {
            if (m_actions.onDelete) {
                m_actions.onDelete();
            }
        });
        layout->addWidget(remove);
    } else {
        // The button, spinner, menu and presenter stay null in edit mode, which is why openMenu
        // and setUpdating test before use.
        m_menuButton = new QToolButton;
        m_menuButton->setObjectName(QStringLiteral("dashboard.pickerRow.menu"));
        m_menuButton->setAutoRaise(true);
        m_menuButton->setFixedSize(kMenuSide, kMenuSide);
        m_menuButton->setIcon(KelvraIcons::tinted(QStringLiteral("ellipsis"), FormTextStyle::secondary(palette())));
        m_menuButton->setIconSize(QSize(kMarkSymbolSize, kMarkSymbolSize));
        connect(m_menuButton, &QToolButton::clicked, this, &ProfilePickerRow::openMenu);
        layout->addWidget(m_menuButton);
        m_spinner = new KelvraActivitySpinner(palette().color(QPalette::Highlight), 13, QSize(kMenuSide, kMenuSide));
        m_spinner->setObjectName(QStringLiteral("dashboard.pickerRow.progress"));
        m_spinner->hide();
        layout->addWidget(m_spinner);
        m_menu = new QMenu(this);
        m_menu->setObjectName(QStringLiteral("dashboard.pickerRow.menu.items"));
        connect(m_menu, &QMenu::aboutToShow, this, &ProfilePickerRow::fillMenu);
        // Filled once now although aboutToShow fills it again: openMenu reads the menu's size hint
        // for right-to-left layouts before the menu is about to show.
        fillMenu();
        QPointer<QToolButton> anchor(m_menuButton);
        m_presenter = new ProfileSharePresenter(this, m_sharing, ProfileShareHost::pickerRow, [this] { return m_profile; },
            [anchor]() -> QWidget* { return anchor; });
    }
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(cardStyle(content));
}

void ProfilePickerRow::fillMenu()
{
    // The items are built anew for each opening, so their labels are looked up again each time;
    // without the clear, each opening would add them once more.
    m_menu->clear();
    QAction* edit = m_menu->addAction(KelvraIcons::icon(QStringLiteral("pencil")), DashboardWords::standard(DashboardWords::edit));
    edit->setObjectName(QStringLiteral("dashboard.pickerRow.edit"));
    connect(edit, &QAction::triggered, this, [this] {
        if (m_actions.onEdit) {
            m_actions.onEdit();
        }
    });
    if (m_profile.type == ProfileType::remote) {
        QAction* update
            = m_menu->addAction(KelvraIcons::icon(QStringLiteral("arrow.clockwise")), DashboardWords::standard(DashboardWords::update));
        update->setObjectName(QStringLiteral("dashboard.pickerRow.update"));
        connect(update, &QAction::triggered, this, &ProfilePickerRow::startUpdate);
    }
    QMenu* share = m_menu->addMenu(KelvraIcons::icon(QStringLiteral("square.and.arrow.up")), DashboardWords::standard(DashboardWords::share));
    share->setObjectName(QStringLiteral("dashboard.pickerRow.share"));
    ProfileShareMenu::fill(share, m_profile, m_sharing, ProfileShareHost::pickerRow);
}

void ProfilePickerRow::openMenu()
{
    if (!m_menu || !m_menuButton || m_isUpdating) {
        return;
    }
    QPoint corner = m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height() + 1));
    // In right-to-left layouts the menu has to end at the button's right edge, so its width is
    // taken off that edge: a right edge at x 500 and a menu 180 px wide give 320.
    if (layoutDirection() == Qt::RightToLeft) {
        corner = m_menuButton->mapToGlobal(QPoint(m_menuButton->width(), m_menuButton->height() + 1)) - QPoint(m_menu->sizeHint().width(), 0);
    }
    m_menu->popup(corner);
}

void ProfilePickerRow::setUpdating(bool updating)
{
    if (m_isUpdating == updating) {
        return;
    }
    m_isUpdating = updating;
    if (m_menuButton && m_spinner) {
        m_menuButton->setVisible(!updating);
        m_spinner->setVisible(updating);
    }
    Q_EMIT isUpdatingChanged();
}

void ProfilePickerRow::startUpdate()
{
    // A second update is refused while one runs; otherwise the first to finish would bring the
    // menu back too early.
    if (m_isUpdating || !m_actions.onUpdate) {
        return;
    }
    setUpdating(true);
    // The task outlives the row when the sheet rebuilds its rows meanwhile.
    [](QPointer<ProfilePickerRow> row, std::function<QCoro::Task<void>()> onUpdate) -> QCoro::Task<void> {
        // The row and the callback are parameters, not captures: a coroutine copies its parameters
        // into its frame, while captures would die with this temporary lambda at the first
        // suspension.
        co_await onUpdate();
        if (row) {
            row->setUpdating(false);
        }
    }(QPointer<ProfilePickerRow>(this), m_actions.onUpdate);
}

void ProfilePickerRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressPosition = event->position().toPoint();
        m_pressed = true;
    }
    QWidget::mousePressEvent(event);
}

void ProfilePickerRow::mouseMoveEvent(QMouseEvent* event)
{
    // The distance is the sum of both axes: with a start distance of 10, a move of 6 and 5 px
    // gives 11 and starts the drag.
    if (m_pressed && (event->buttons() & Qt::LeftButton)
        && (event->position().toPoint() - m_pressPosition).manhattanLength() >= QApplication::startDragDistance()) {
        // Cleared before the drag starts, so the release that ends it cannot also count as a
        // click.
        m_pressed = false;
        startDrag();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void ProfilePickerRow::mouseReleaseEvent(QMouseEvent* event)
{
    // Read before m_pressed is cleared. Releasing outside the row cancels the click, as does a
    // drag that has begun.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click && !m_isEditing && !m_isUpdating && m_actions.onSelect) {
        m_actions.onSelect();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void ProfilePickerRow::startDrag()
{
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setText(QString::number(m_profile.id));
    drag->setMimeData(data);
    const QPixmap preview = dragPreview(m_profile, isVisible() ? width() : defaultWidth, this);
    drag->setPixmap(preview);
    // The preview has smaller margins than the row, so the press may lie below its end. Its pixel
    // height is divided by the ratio to get logical units: 112 pixels at ratio 2 are 56, and a
    // press at y 70 is then held at 55.
    drag->setHotSpot(QPoint(m_pressPosition.x(), std::min(m_pressPosition.y(), int(preview.height() / preview.devicePixelRatio()) - 1)));
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

void ProfilePickerRow::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasText()) {
        event->acceptProposedAction();
    }
}

void ProfilePickerRow::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasText()) {
        event->acceptProposedAction();
    }
}

void ProfilePickerRow::dropEvent(QDropEvent* event)
{
    // onDrop takes a list, so the text is wrapped as its one element; a refused or unhandled drop
    // is ignored, which tells the drag source that it was not taken.
    const QStringList texts { event->mimeData()->text() };
    if (m_actions.onDrop && m_actions.onDrop(texts)) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

QPixmap ProfilePickerRow::dragPreview(const ProfilePreview& profile, int width, const QWidget* style)
{
    // A temporary widget that is never shown and has no parent, so palette, direction and font are
    // copied from style instead of inherited.
    QWidget content;
    content.setObjectName(QStringLiteral("dashboard.pickerRow.dragPreview"));
    content.setPalette(style->palette());
    content.setLayoutDirection(style->layoutDirection());
    content.setFont(style->font());
    auto* layout = new QHBoxLayout(&content);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(12);
    layout->addWidget(handle(style));
    layout->addWidget(nameAndDetails(profile), 1);
    // The width is fixed before adjustSize so that the height is computed for it; the lower bound
    // of 1 keeps a zero or negative width from giving an empty picture.
    content.setFixedWidth(std::max(width, 1));
    content.adjustSize();
    content.ensurePolished();

    const qreal ratio = style->devicePixelRatioF();
    // Allocated in device pixels while painting stays in logical units: 400 by 56 at ratio 1.5
    // gives 600 by 84.
    QPixmap picture(content.size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(content.size())), 8, 8);
    painter.fillPath(shape, style->palette().color(QPalette::Window));
    painter.end();
    // DrawChildren alone leaves out the widget's own background, which would fill the corners
    // outside the rounded shape painted above. The first painter has to end before this, as a
    // pixmap takes one painter at a time.
    content.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture;
}

} // namespace kelvra
