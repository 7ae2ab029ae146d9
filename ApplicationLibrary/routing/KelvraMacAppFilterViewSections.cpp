// The editor's widgets: the save header and the sections of the scrolling column.

#include "ApplicationLibrary/routing/KelvraMacAppFilterView.h"

#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraProgressLine.h"
#include "ApplicationLibrary/foundation/KelvraTextButton.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"
#include "ApplicationLibrary/routing/KelvraMacAppFilterLimitations.h"
#include "ApplicationLibrary/routing/KelvraMacAppFilterPanel.h"
#include "ApplicationLibrary/routing/KelvraMacAppFilterStatusPanel.h"
#include "ApplicationLibrary/routing/KelvraMacAppFilterViewModel.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace kelvra {

namespace {

// Builds the editor's widgets and wires them to the view model, leaving labels and buttons without
// text. buildHeader makes the save bar with its progress and message lines, and buildColumn stacks
// what the section builders return. Widgets and layouts that change later are kept in members, so
// the builders have to run before other code fills them. User input goes to m_model, or first to
// the view's own choosers for the two add buttons. Widgets are created without a parent and get
// one, and with it an owner, when their layout is installed on a widget.
KelvraTextLabel* label(const KelvraTextStyle& style, const QColor& color, const QString& objectName, bool wrapping = true)
{
    auto* text = new KelvraTextLabel(QString(), style, color);
    text->setWrapping(wrapping);
    text->setObjectName(objectName);
    return text;
}

// Constructing the layout with an owner installs it there, so the owner must not have a layout
// yet. The margins are zeroed because Qt would otherwise apply the style's defaults and indent
// nested sections.
QVBoxLayout* column(QWidget* owner, int spacing)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// The search field's rounded ground.
class SearchGround : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The line edit is a child of this widget, so Qt paints it after this ground and on top of it.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        KelvraMacAppFilterPanel::paintGround(painter, rect(), 10);
    }
};

} // namespace

QWidget* KelvraMacAppFilterView::buildHeader()
{
    // The caller has to put the header into a layout or give it a parent, since nothing here owns
    // it.
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("kelvra.macAppFilter.header"));
    header->setMaximumWidth(maximumColumnWidth);
    auto* layout = new QVBoxLayout(header);
    layout->setContentsMargins(horizontalPadding, 4, horizontalPadding, 10);
    layout->setSpacing(8);

    m_save = new KelvraPrimaryButton;
    m_save->setObjectName(QStringLiteral("kelvra.macAppFilter.save"));
    // The flag matters only while the tunnel is connected: false keeps the previous rules running,
    // true applies the new ones at once. With the tunnel down, runSave does not read it and both
    // buttons do the same. The returned task is dropped, because a QCoro task runs on without
    // being awaited.
    m_save->setAction([this] { m_model->save(false); });
    m_saveApply = new KelvraSecondaryButton;
    m_saveApply->setObjectName(QStringLiteral("kelvra.macAppFilter.saveApply"));
    m_saveApply->setAction([this] { m_model->save(true); });
    auto* bar = new QHBoxLayout;
    bar->setSpacing(12);
    // Equal stretch factors share the row between the two buttons; if one is hidden, the other
    // takes the full width.
    bar->addWidget(m_save, 1);
    bar->addWidget(m_saveApply, 1);
    // The bar has no parent until here; adding it to the header's layout also makes the header the
    // parent of both buttons.
    layout->addLayout(bar);

    m_progress = new KelvraProgressLine;
    m_progress->setObjectName(QStringLiteral("kelvra.macAppFilter.progress"));
    layout->addWidget(m_progress);
    m_error = label(KelvraTypography::body(), KelvraColors::error(), QStringLiteral("kelvra.macAppFilter.error"));
    layout->addWidget(m_error);
    m_notice = label(KelvraTypography::body(), KelvraColors::textSecondary(), QStringLiteral("kelvra.macAppFilter.notice"));
    layout->addWidget(m_notice);
    return header;
}

QWidget* KelvraMacAppFilterView::buildColumn()
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("kelvra.macAppFilter.column"));
    content->setMaximumWidth(maximumColumnWidth);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(horizontalPadding, 16, horizontalPadding, 16);
    layout->setSpacing(columnSpacing);

    m_statusPanel = new KelvraMacAppFilterStatusPanel;
    // With this as the context object, Qt drops the connection when the view is destroyed, so the
    // lambda cannot run on a dead view.
    connect(m_statusPanel, &KelvraMacAppFilterStatusPanel::setUpRequested, this, [this] { m_model->setUpSystemComponents(); });
    connect(m_statusPanel, &KelvraMacAppFilterStatusPanel::applyNowRequested, this, [this] { m_model->applyNow(); });
    m_limitations = new KelvraMacAppFilterLimitations;
    // The switch reports straight to the view model, which is the receiver here, so the view keeps
    // no copy of the choice.
    connect(m_limitations, &KelvraMacAppFilterLimitations::toggled, m_model, &KelvraMacAppFilterViewModel::setShowLimits);

    // The order of these calls is the order on the screen, from top to bottom. The builders also
    // set the members that hold their labels and lists.
    layout->addWidget(buildModeSection());
    layout->addWidget(m_statusPanel);
    layout->addWidget(buildUnreadableSection());
    layout->addWidget(buildSearchField());
    layout->addWidget(buildAddButtons());
    layout->addWidget(buildRulesSection());
    layout->addWidget(buildProgramsSection());
    layout->addWidget(buildApplicationsSection());
    layout->addWidget(m_limitations);
    // Takes up the spare height, so that with few rows the sections stay together at the top
    // instead of spreading over the column.
    layout->addStretch(1);
    return content;
}

QWidget* KelvraMacAppFilterView::buildModeSection()
{
    auto* panel = new KelvraMacAppFilterPanel(8);
    panel->setObjectName(QStringLiteral("kelvra.macAppFilter.mode"));
    m_modeTitle = label(KelvraTypography::rowTitle(), KelvraColors::textPrimary(), QStringLiteral("kelvra.macAppFilter.mode.title"));
    m_modeExplanation =
        label(KelvraTypography::body(), KelvraColors::textSecondary(), QStringLiteral("kelvra.macAppFilter.mode.explanation"));
    m_modeNote = label(KelvraTypography::body(), KelvraColors::textSecondary(), QStringLiteral("kelvra.macAppFilter.mode.note"));
    // This column() is the panel's own layout, not the helper function of the same name above.
    panel->column()->addWidget(m_modeTitle);
    panel->column()->addWidget(m_modeExplanation);
    panel->column()->addWidget(m_modeNote);
    return panel;
}

QWidget* KelvraMacAppFilterView::buildUnreadableSection()
{
    // The outer widget is a member, so text and button can be shown or hidden as one.
    m_unreadable = new QWidget;
    m_unreadable->setObjectName(QStringLiteral("kelvra.macAppFilter.unreadable"));
    QVBoxLayout* layout = column(m_unreadable, 8);
    m_unreadableText = label(KelvraTypography::body(), KelvraColors::error(), QStringLiteral("kelvra.macAppFilter.unreadable.text"));
    m_startOver = new KelvraCompactSecondaryButton;
    m_startOver->setObjectName(QStringLiteral("kelvra.macAppFilter.startOver"));
    m_startOver->setAction([this] { m_model->startOver(); });
    layout->addWidget(m_unreadableText);
    // The alignment keeps the button at its preferred width instead of stretching it across the
    // column. Leading means left, or right in a right-to-left layout.
    layout->addWidget(m_startOver, 0, Qt::AlignLeading);
    return m_unreadable;
}

QWidget* KelvraMacAppFilterView::buildSearchField()
{
    auto* ground = new SearchGround;
    auto* layout = new QHBoxLayout(ground);
    layout->setContentsMargins(12, 10, 12, 10);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("kelvra.macAppFilter.search"));
    m_search->setFrame(false);
    m_search->setFont(KelvraTypography::bodyLarge());
    // Set before textChanged is connected below, so restoring the view model's search text does
    // not send it back as a new search.
    m_search->setText(m_model->search());
    QPalette palette = m_search->palette();
    // A transparent base lets the painted ground show through. The style sheet below also removes
    // the border, which would otherwise draw a second box inside the ground.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, KelvraColors::textPrimary());
    palette.setColor(QPalette::PlaceholderText, KelvraColors::textTertiary());
    palette.setColor(QPalette::Highlight, KelvraColors::accentDark());
    palette.setColor(QPalette::HighlightedText, KelvraColors::textPrimary());
    m_search->setPalette(palette);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    // textChanged also fires when code sets the text, unlike textEdited, so clearing the field
    // from code updates the search too.
    connect(m_search, &QLineEdit::textChanged, m_model, &KelvraMacAppFilterViewModel::setSearch);
    layout->addWidget(m_search);
    return ground;
}

QWidget* KelvraMacAppFilterView::buildAddButtons()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    m_addApp = new KelvraCompactSecondaryButton;
    m_addApp->setObjectName(QStringLiteral("kelvra.macAppFilter.addApp"));
    m_addApp->setAction([this] { chooseApplication(); });
    m_addProgram = new KelvraCompactSecondaryButton;
    m_addProgram->setObjectName(QStringLiteral("kelvra.macAppFilter.addProgram"));
    m_addProgram->setAction([this] { chooseProgram(); });
    layout->addWidget(m_addApp);
    layout->addWidget(m_addProgram);
    // Pushes both buttons to the leading edge; without it they would spread over the row.
    layout->addStretch(1);
    return row;
}

QWidget* KelvraMacAppFilterView::buildRulesSection()
{
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("kelvra.macAppFilter.rules"));
    QVBoxLayout* layout = column(section, 6);
    m_rulesHeading = label(KelvraTypography::sectionTitle(), KelvraColors::textPrimary(), QStringLiteral("kelvra.macAppFilter.rules.title"));
    m_noRules = label(KelvraTypography::body(), KelvraColors::textSecondary(), QStringLiteral("kelvra.macAppFilter.rules.empty"));
    // The rows get a widget and a layout of their own, so that they can be rebuilt through
    // m_ruleList without touching the heading or the empty text. Zero spacing leaves the distance
    // between rows to the rows themselves.
    auto* rows = new QWidget;
    m_ruleList = column(rows, 0);
    layout->addWidget(m_rulesHeading);
    layout->addWidget(m_noRules);
    layout->addWidget(rows);
    return section;
}

QWidget* KelvraMacAppFilterView::buildProgramsSection()
{
    // Unlike the rules and applications sections, the outer widget is a member here, so the
    // section can be hidden together with its heading and note.
    m_programsSection = new QWidget;
    m_programsSection->setObjectName(QStringLiteral("kelvra.macAppFilter.programs"));
    QVBoxLayout* layout = column(m_programsSection, 6);
    m_programsHeading =
        label(KelvraTypography::sectionTitle(), KelvraColors::textPrimary(), QStringLiteral("kelvra.macAppFilter.programs.title"));
    m_terminalNote = label(KelvraTypography::body(), KelvraColors::textSecondary(), QStringLiteral("kelvra.macAppFilter.programs.note"));
    auto* rows = new QWidget;
    m_programList = column(rows, 0);
    layout->addWidget(m_programsHeading);
    layout->addWidget(m_terminalNote);
    layout->addWidget(rows);
    return m_programsSection;
}

QWidget* KelvraMacAppFilterView::buildApplicationsSection()
{
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("kelvra.macAppFilter.applications"));
    QVBoxLayout* layout = column(section, 6);
    m_applicationsHeading =
        label(KelvraTypography::sectionTitle(), KelvraColors::textPrimary(), QStringLiteral("kelvra.macAppFilter.applications.title"));
    m_applicationsState =
        label(KelvraTypography::body(), KelvraColors::textSecondary(), QStringLiteral("kelvra.macAppFilter.applications.state"));
    // Here the holder of the rows is the member, so the rows can be hidden as a group while the
    // heading and the state text remain.
    m_applicationRows = new QWidget;
    m_applicationList = column(m_applicationRows, 0);
    layout->addWidget(m_applicationsHeading);
    layout->addWidget(m_applicationsState);
    layout->addWidget(m_applicationRows);
    return section;
}

} // namespace kelvra
