/*
 * Shows a busy indicator while the model loads and a form of switches once it has loaded. The
 * model's loading flag drives everything: when it is set, the form is dropped and a load begins,
 * and when it clears, a new form is built from the values just read. A flipped switch or the reset
 * button calls back into the model, and a reset leads round to the loading state again. The notice
 * label belongs to the form and so exists only while the form does.
 */
#include "ApplicationLibrary/settings/PreferenceSwitchesView.h"

#include "ApplicationLibrary/foundation/AlertPresenter.h"
#include "ApplicationLibrary/foundation/FormRows.h"
#include "ApplicationLibrary/foundation/GroupedForm.h"
#include "ApplicationLibrary/foundation/ToggleSection.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/settings/PreferenceSwitchesModel.h"
#include "ApplicationLibrary/settings/ResetButtonLabel.h"
#include "ApplicationLibrary/settings/SettingsRows.h"
#include "ApplicationLibrary/foundation/AccentPlainButton.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace kelvra {

PreferenceSwitchesView::PreferenceSwitchesView(PreferenceSwitchesModel* model, const QString& title, const QString& name, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_name(name)
{
    // The derived pages create the model without a parent, so this is what ties its lifetime to
    // the page.
    m_model->setParent(this);
    setObjectName(name);
    setWindowTitle(KelvraBundleWords::standard(title));
    m_stack = new QStackedLayout(this);
    auto* waiting = new QWidget;
    auto* waitingLayout = new QVBoxLayout(waiting);
    m_progress = new QProgressBar;
    m_progress->setObjectName(name + QStringLiteral(".progress"));
    // An equal minimum and maximum of zero make Qt show a moving busy bar instead of a percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(160);
    waitingLayout->addWidget(m_progress, 0, Qt::AlignCenter);
    m_stack->addWidget(waiting);
    connect(m_model, &BaseViewModel::isLoadingChanged, this, &PreferenceSwitchesView::showState);
    connect(m_model, &PreferenceSwitchesModel::noticeChanged, this, &PreferenceSwitchesView::showNotice);
    AlertPresenter::attach(this, static_cast<BaseViewModel*>(m_model));
    // Called after the signals are connected, because it starts the first load and the end of that
    // load is reported through isLoadingChanged.
    showState();
}

void PreferenceSwitchesView::showState()
{
    if (m_model->isLoading()) {
        if (m_form) {
            m_stack->removeWidget(m_form);
            // Deletion waits for the event loop, so a button or switch whose handler led here is
            // not destroyed during its own call. Both pointers are cleared at once, which makes
            // showNotice return early until the next form exists.
            m_form->deleteLater();
            m_form = nullptr;
            m_notice = nullptr;
        }
        m_stack->setCurrentIndex(0);
        // Each time the indicator shows, the keys are read again.
        [[maybe_unused]] auto task = m_model->loadSettings();
        return;
    }
    buildForm();
}

// Expects the values to be loaded and no form to be present. Switches take their state only here,
// so values read later need a new form to be seen.
void PreferenceSwitchesView::buildForm()
{
    m_form = groupedForm();
    m_form->setObjectName(m_name + QStringLiteral(".form"));
    // Before the switches, so that it is read before a change, not after.
    m_notice = sectionFooter(QString(), m_name + QStringLiteral(".notice"));
    m_form->add(m_notice);
    // Needed here because a notice that changed during loading found no label to update.
    showNotice();
    // The callbacks hold a guarded pointer, so one that runs after the model is gone does nothing.
    QPointer<PreferenceSwitchesModel> model(m_model);
    const auto& rows = m_model->rows();
    for (int row = 0; row < rows.size(); ++row) {
        auto* section = toggleSection(rows[row].title, rows[row].description, m_model->value(row), std::nullopt,
            [model, row](bool value) -> QCoro::Task<void> {
                if (model) {
                    co_await model->change(row, value);
                }
            });
        section->setObjectName(m_name + QLatin1Char('.') + rows[row].preference->name());
        m_form->add(section);
    }
    auto* reset = new AccentPlainButton(resetButtonLabel(), [model] {
        if (model) {
            // The task is dropped on purpose: a QCoro task starts at once and runs on without its
            // handle.
            [[maybe_unused]] auto task = model->resetSettings();
        }
    });
    reset->setObjectName(m_name + QStringLiteral(".reset"));
    m_form->add(reset);
    m_stack->addWidget(m_form);
    // Adding a widget to a stack that already has a page does not bring it to the front.
    m_stack->setCurrentWidget(m_form);
}

QString PreferenceSwitchesView::noticeText(PreferenceSwitchesModel::Notice notice)
{
    switch (notice) {
    case PreferenceSwitchesModel::Notice::none:
        break;
    case PreferenceSwitchesModel::Notice::changeReconnects:
        return QStringLiteral("While the tunnel is connected, changing an option here reconnects it.");
    case PreferenceSwitchesModel::Notice::reconnecting:
        return QStringLiteral("Reconnecting the tunnel…");
    }
    return QString();
}

void PreferenceSwitchesView::showNotice()
{
    if (!m_notice) {
        return;
    }
    const QString text = noticeText(m_model->notice());
    // The empty text is not looked up as a key, and the label is hidden with it so that it takes
    // no room above the switches.
    m_notice->setText(text.isEmpty() ? text : KelvraBundleWords::standard(text));
    m_notice->setVisible(!text.isEmpty());
}

} // namespace kelvra
