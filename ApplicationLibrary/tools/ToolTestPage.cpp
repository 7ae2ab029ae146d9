/*
 * Provides the common part of the tool test pages: the form, the button that starts or cancels a
 * run, and result rows with a spinner. The page adopts the model it is given and follows its
 * running state to relabel the button. A press cancels a running test; otherwise it decides
 * whether to go through the service and leaves the start to the subclass. Showing the page loads
 * the settings, and hiding it cancels a running test.
 */
#include "ApplicationLibrary/tools/ToolTestPage.h"

#include "ApplicationLibrary/foundation/AccentPlainButton.h"
#include "ApplicationLibrary/foundation/AlertPresenter.h"
#include "ApplicationLibrary/foundation/FormRows.h"
#include "ApplicationLibrary/foundation/FormSection.h"
#include "ApplicationLibrary/foundation/FormTextStyle.h"
#include "ApplicationLibrary/foundation/GroupedForm.h"
#include "ApplicationLibrary/foundation/KelvraActivitySpinner.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/tools/OutboundPickerView.h"
#include "ApplicationLibrary/tools/PlainTextLabel.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/TestsThroughService.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

namespace kelvra {

QWidget* testButtonLabel(bool running)
{
    auto* label = new QWidget;
    label->setObjectName(QStringLiteral("kelvra.testButton.label"));
    auto* layout = new QHBoxLayout(label);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("kelvra.testButton.icon"));
    layout->addWidget(icon);
    QLabel* title = plainTextLabel(QString());
    title->setObjectName(QStringLiteral("kelvra.testButton.title"));
    layout->addWidget(title);
    layout->addStretch(1);
    // Room for either title, so switching between them neither clips nor moves the row.
    const QFontMetrics metrics(title->font());
    // Measured with the translated words, so the width fits the language in use when the label is
    // built.
    title->setMinimumWidth(std::max(metrics.horizontalAdvance(KelvraBundleWords::standard(QStringLiteral("Start Test"))),
                               metrics.horizontalAdvance(KelvraBundleWords::standard(QStringLiteral("Cancel Test")))));
    setTestButtonLabel(label, running);
    return label;
}

// Finds the icon and title by object name, so these names must stay equal to those given in
// testButtonLabel. A part that is not found is skipped.
void setTestButtonLabel(QWidget* label, bool running)
{
    if (auto* icon = label->findChild<QLabel*>(QStringLiteral("kelvra.testButton.icon"))) {
        icon->setPixmap(KelvraIcons::icon(running ? QStringLiteral("stop.fill") : QStringLiteral("play.fill")).pixmap(14, 14));
    }
    if (auto* title = label->findChild<QLabel*>(QStringLiteral("kelvra.testButton.title"))) {
        title->setText(KelvraBundleWords::standard(running ? QStringLiteral("Cancel Test") : QStringLiteral("Start Test")));
    }
}

ToolTestPage::ToolTestPage(const QString& name, const QString& title, ExtensionEnvironments* environments, ToolTestViewModel* model,
    QWidget* parent)
    : QWidget(parent)
    , m_name(name)
    , m_environments(environments)
    , m_model(model)
{
    // The page owns the model from here on, whatever parent it had before.
    m_model->setParent(this);
    setObjectName(name);
    setWindowTitle(title);
    // Evaluated at each press and not here, so a tunnel that comes up while the page is open
    // counts for the next run. Without environments the answer is false.
    m_throughService = [environments = m_environments] { return environments && testsThroughService(*environments); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_form = new GroupedForm;
    layout->addWidget(m_form);
    AlertPresenter::attach(this, m_model);
}

// For a page named "kelvra.stunTest", the child "action" becomes "kelvra.stunTest.action".
QString ToolTestPage::childName(const QString& child) const { return m_name + QLatin1Char('.') + child; }

QWidget* ToolTestPage::outboundRow() { return toolOutboundRow(m_environments, m_model, childName(QStringLiteral("outbound"))); }

// Subclasses call this while building their form, and the place of the call decides where the
// section appears. The button starts with the start title and changes only on isRunningChanged.
void ToolTestPage::addActionSection()
{
    m_button = new AccentPlainButton(testButtonLabel(false), [this] { press(); });
    m_button->setObjectName(childName(QStringLiteral("action")));
    m_form->add(headerSection(QStringLiteral("Action"), QList<QWidget*> { m_button }));
    connect(m_model, &ToolTestViewModel::isRunningChanged, this, [this] { setTestButtonLabel(m_button->label(), m_model->isRunning()); });
}

// Spinner and value sit side by side in one cell behind a stretch, so whichever is visible stays
// at the trailing edge. The subclass switches them, using ownPhase to know when this row is the
// one being measured.
ToolTestPage::FigureRow ToolTestPage::figureRow(const FigureLine& line)
{
    FigureRow figure;
    figure.ownPhase = line.phase;
    figure.cell = new QWidget;
    auto* layout = new QHBoxLayout(figure.cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addStretch(1);
    figure.spinner = new KelvraActivitySpinner(KelvraColors::textSecondary(), 12, QSize(14, 14));
    // Rows of one page share the spinner and value names, so a search by name has to begin at a
    // single row to be unambiguous.
    figure.spinner->setObjectName(childName(QStringLiteral("spinner")));
    figure.value = plainTextLabel(QString());
    figure.value->setObjectName(childName(QStringLiteral("value")));
    figure.value->setFont(FormTextStyle::monospacedCaption());
    figure.value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    figure.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(figure.spinner);
    layout->addWidget(figure.value);
    figure.row = selectableLabelRow(QString::fromLatin1(line.title), QString::fromLatin1(line.symbol), figure.cell);
    return figure;
}

void ToolTestPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window restored from the taskbar is the same visit, not a new one.
    if (!event->spontaneous()) {
        loadSettings();
    }
}

void ToolTestPage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // No test outlives its page; minimizing the window is no leaving.
    if (!event->spontaneous() && m_model->isRunning()) {
        m_model->cancelTest();
    }
}

void ToolTestPage::press()
{
    // The model's state decides, not the button's title, so a press during a run can only cancel
    // and never starts a second one.
    if (m_model->isRunning()) {
        m_model->cancelTest();
        return;
    }
    // An empty function counts as false, which starts the test without the service.
    startRun(m_throughService ? m_throughService() : false);
}

} // namespace kelvra
