/*
 * Shows the core page as one of two states in a stacked layout: a waiting indicator, or a form
 * rebuilt from scratch out of the model's current values. The model drives it. A change of its
 * loading flag picks the state, and its changed signal rebuilds the form while nothing is loading.
 * Entering the waiting state also starts the model's load(), so setting the flag to true is how a
 * full new read is requested.
 */
#include "ApplicationLibrary/settings/CoreView.h"

#include "ApplicationLibrary/foundation/ActionRun.h"
#include "ApplicationLibrary/foundation/AlertPresenter.h"
#include "ApplicationLibrary/foundation/FormRows.h"
#include "ApplicationLibrary/foundation/FormSection.h"
#include "ApplicationLibrary/foundation/GroupedForm.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/ToggleSection.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/settings/CoreViewModel.h"
#include "ApplicationLibrary/settings/SettingsRows.h"
#include "Library/core/Variant.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QProgressBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace kelvra {

namespace {

const QString kCoreViewName = QStringLiteral("kelvra.settings.core");

// Object names are the page's name plus a suffix: "form" gives "kelvra.settings.core.form".
QString coreViewChild(const char* child) { return kCoreViewName + QLatin1Char('.') + QString::fromLatin1(child); }

} // namespace

CoreView::CoreView(TunnelControl& tunnel, QWidget* parent) : CoreView(new CoreViewModel(tunnel), parent) {}

CoreView::CoreView(CoreViewModel* model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    // The model comes without a parent from the constructor above; from here on it is deleted with
    // the page.
    m_model->setParent(this);
    setObjectName(kCoreViewName);
    setWindowTitle(KelvraBundleWords::standard(QStringLiteral("Core")));
    m_stack = new QStackedLayout(this);
    auto* waiting = new QWidget;
    auto* waitingLayout = new QVBoxLayout(waiting);
    waitingLayout->addWidget(busyIndicator(coreViewChild("progress")), 0, Qt::AlignCenter);
    m_stack->addWidget(waiting);
    connect(m_model, &BaseViewModel::isLoadingChanged, this, &CoreView::showState);
    connect(m_model, &CoreViewModel::changed, this, [this] {
        // load() emits changed once while the flag is still set. That one is skipped here, and the
        // change of the flag builds the form instead.
        if (!m_model->isLoading()) {
            buildForm();
        }
    });
    // The program coming to the front measures again, as the page coming back does.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && !m_model->isLoading() && isVisible()) {
            [[maybe_unused]] auto task = m_model->loadDataSize();
        }
    });
    AlertPresenter::attach(this, static_cast<BaseViewModel*>(m_model));
    // The model may have started loading before the connections above existed, so the first state
    // is set by hand. With a fresh model this starts the first load().
    showState();
}

void CoreView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The first showing is left out because the load started by the constructor ends with a
    // measurement of its own.
    if (m_shownOnce && !m_model->isLoading()) {
        [[maybe_unused]] auto task = m_model->loadDataSize();
    }
    m_shownOnce = true;
}

void CoreView::showState()
{
    if (m_model->isLoading()) {
        if (m_form) {
            retireForm(m_form);
        }
        // The waiting widget was added first, so it stays at index 0. Forms come and go, so they
        // are selected by pointer instead.
        m_stack->setCurrentIndex(0);
        // Each time the indicator shows, everything is read again.
        [[maybe_unused]] auto task = m_model->load();
        return;
    }
    buildForm();
}

// Builds one of three rows: the size as text, an indicator while no measurement has finished, or
// an "Unavailable" button when one finished without a text. A failed measurement in process yields
// the text "Unknown", so it takes the first form, not the button.
QWidget* CoreView::sizeRow()
{
    const std::optional<QString>& size = m_model->dataSize();
    // Tested before dataSizeLoaded(), so an old size stays visible during a new measurement, and
    // the screenshot size, which never sets that flag, shows too.
    if (size) {
        QWidget* row = selectableValueRow(QStringLiteral("Data Size"), *size);
        row->setObjectName(coreViewChild("dataSize"));
        return row;
    }
    QWidget* trailing = nullptr;
    if (!m_model->dataSizeLoaded()) {
        trailing = busyIndicator(coreViewChild("dataSize.progress"), 80);
    } else {
        QPointer<CoreViewModel> model(m_model);
        auto* unavailable = new AccentPlainButton(KelvraBundleWords::standard(QStringLiteral("Unavailable")), [model] {
            if (model) {
                model->showHelperServiceRequired();
            }
        });
        unavailable->setObjectName(coreViewChild("dataSize.unavailable"));
        QPalette palette = unavailable->palette();
        palette.setColor(QPalette::Highlight, KelvraColors::error());
        unavailable->setPalette(palette);
        trailing = unavailable;
    }
    QWidget* row = trailingRow(QStringLiteral("Data Size"), trailing);
    row->setObjectName(coreViewChild("dataSize"));
    return row;
}

void CoreView::buildForm()
{
    // changed can arrive several times during one load, for the switch and then for the size, so a
    // form is usually there already and has to go first.
    if (m_form) {
        retireForm(m_form);
    }
    m_form = groupedForm();
    m_form->setObjectName(coreViewChild("form"));
    QWidget* version = selectableValueRow(QStringLiteral("Version"), m_model->version());
    version->setObjectName(coreViewChild("version"));
    m_form->add(version);
    m_form->add(sizeRow());
    QPointer<CoreViewModel> model(m_model);
    if (Variant::isBeta) {
        // Flipping the switch goes to a setter that emits no changed, so the form is not rebuilt
        // while the user is working in it.
        auto* warnings = toggleSection(KelvraBundleWords::standard(QStringLiteral("Disable Deprecated Warnings")),
            KelvraBundleWords::standard(QStringLiteral("Do not show warnings about usages of deprecated features.")),
            m_model->disableDeprecatedWarnings(), KelvraBundleWords::standard(QStringLiteral("Beta Settings")),
            [model](bool value) { return whileAlive(model, &CoreViewModel::setDisableDeprecatedWarnings, value); });
        warnings->setObjectName(coreViewChild("disableDeprecatedWarnings"));
        m_form->add(warnings);
    }
    QList<QWidget*> buttons;
    if (m_model->offersOpen()) {
        buttons << symbolButton(QStringLiteral("Open"), QStringLiteral("macwindow.and.cursorarrow"),
            [model] {
                if (model) {
                    model->openWorkingDirectory();
                }
            },
            coreViewChild("open"));
    }
    // A click only raises an alert; removal starts from the alert's own button.
    buttons << destructiveSymbolButton(QStringLiteral("Destroy"), QStringLiteral("trash.fill"),
        [model] {
            if (model) {
                model->requestDestroy();
            }
        },
        coreViewChild("destroy"));
    FormSection* directory = headerSection(QStringLiteral("Working Directory"), buttons);
    directory->setObjectName(coreViewChild("workingDirectory"));
    m_form->add(directory);
    m_stack->addWidget(m_form);
    m_stack->setCurrentWidget(m_form);
}

} // namespace kelvra
