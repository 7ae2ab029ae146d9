/*
 * Shows the model's values as a form, in a stacked layout whose first page is a busy indicator.
 * While the model is loading, showState starts the load; once it ends, buildForm makes the
 * sections, and the model's changed signal makes them all again instead of updating rows in place.
 * User input goes the other way: a row's handler calls a method of the model, and where that ends
 * in changed, a new form follows. The handlers written here hold the model through a QPointer and
 * do nothing once it is gone.
 */
#include "ApplicationLibrary/settings/AppView.h"

#include "ApplicationLibrary/foundation/AlertPresenter.h"
#include "ApplicationLibrary/foundation/FormRows.h"
#include "ApplicationLibrary/foundation/FormSection.h"
#include "ApplicationLibrary/foundation/FormSwitch.h"
#include "ApplicationLibrary/foundation/GroupedForm.h"
#include "ApplicationLibrary/foundation/ToggleSection.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/settings/AppViewModel.h"
#include "ApplicationLibrary/settings/SettingsRows.h"
#include "ApplicationLibrary/settings/SystemExtensionSections.h"
#include "ApplicationLibrary/terminalappearance/GhosttyConfigurationView.h"
#include "Library/core/Variant.h"
#include "Library/storage/MenuBarExtraSpeedMode.h"

#include <QComboBox>
#include <QScrollBar>
#include <QProgressBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace kelvra {

namespace {

const QString kAppViewName = QStringLiteral("kelvra.settings.app");

QString appViewChild(const char* child) { return kAppViewName + QLatin1Char('.') + QString::fromLatin1(child); }

} // namespace

// The model is created without a parent here; the constructor it is passed to takes it over.
AppView::AppView(TunnelControl& tunnel, const KelvraEnvironmentValues& trayBindings, QWidget* parent)
    : AppView(new AppViewModel(tunnel, AppViewModel::Environment::standard(trayBindings)), parent)
{
}

AppView::AppView(AppViewModel* model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    // Makes the view the owner, so the model is deleted with it whichever constructor was used.
    m_model->setParent(this);
    setObjectName(kAppViewName);
    setWindowTitle(KelvraBundleWords::standard(QStringLiteral("App")));
    m_stack = new QStackedLayout(this);
    auto* waiting = new QWidget;
    auto* waitingLayout = new QVBoxLayout(waiting);
    waitingLayout->addWidget(busyIndicator(appViewChild("progress")), 0, Qt::AlignCenter);
    m_stack->addWidget(waiting);
    connect(m_model, &BaseViewModel::isLoadingChanged, this, &AppView::showState);
    // A change during the load is dropped, as the values are still being read; the end of the load
    // builds the form anyway. Later changes, such as the measured cache size, each bring a new
    // form.
    connect(m_model, &AppViewModel::changed, this, [this] {
        if (!m_model->isLoading()) {
            buildForm();
        }
    });
    AlertPresenter::attach(this, static_cast<BaseViewModel*>(m_model));
    // The model set its loading state in its own constructor, before the connections above
    // existed, so no signal reports it. Without this call the load would not start.
    showState();
}

void AppView::showState()
{
    if (m_model->isLoading()) {
        m_stack->setCurrentIndex(0);
        // The coroutine runs at once up to its first real wait. Dropping the task does not cancel
        // it; it carries on from the event loop.
        [[maybe_unused]] auto task = m_model->loadSettings();
        return;
    }
    buildForm();
}

QWidget* AppView::languageSection()
{
    auto* picker = new QComboBox;
    picker->setObjectName(appViewChild("language"));
    const auto& options = m_model->languageOptions();
    for (const LanguageOption& option : options) {
        picker->addItem(option.name);
    }
    // Options are matched by code, not by name. If no code matches, the picker stays on its first
    // item, which Qt selects when it is added.
    for (int i = 0; i < options.size(); ++i) {
        if (options[i].code == m_model->selectedLanguage()) {
            picker->setCurrentIndex(i);
        }
    }
    QPointer<AppViewModel> model(m_model);
    // QComboBox emits activated for a choice by the user and not for setCurrentIndex, so the
    // preselection above never reaches applyLanguage.
    connect(picker, &QComboBox::activated, picker, [model](int index) {
        if (model && index >= 0 && index < model->languageOptions().size()) {
            model->applyLanguage(model->languageOptions()[index].code);
        }
    });
    return trailingRow(QStringLiteral("Language"), picker);
}

QWidget* AppView::trayRows()
{
    QPointer<AppViewModel> model(m_model);
    auto* section = new FormSection;
    section->setObjectName(appViewChild("tray"));
    section->addRow(trailingRow(QStringLiteral("Show in Tray"), FormSwitch::forUserChanges(m_model->showMenuBarExtra(), appViewChild("showMenuBarExtra"),
        [model](bool on) {
            if (model) {
                [[maybe_unused]] auto task = model->storeShowMenuBarExtra(on);
            }
        })));
    // The two rows below matter only with a tray item. Switching it makes the model emit changed,
    // and the rebuilt form gains or loses them.
    if (!m_model->showMenuBarExtra()) {
        return section;
    }
    auto* speed = new QComboBox;
    speed->setObjectName(appViewChild("menuBarExtraSpeedMode"));
    const QList<MenuBarExtraSpeedMode> modes = MenuBarExtraSpeedModes::all();
    for (MenuBarExtraSpeedMode mode : modes) {
        // The mode travels as item data, so a row's position need not equal the enum's value. Both
        // the preselection and the handler go through that data.
        speed->addItem(KelvraBundleWords::standard(MenuBarExtraSpeedModes::displayName(mode)), int(mode));
    }
    speed->setCurrentIndex(speed->findData(int(m_model->menuBarExtraSpeedMode())));
    connect(speed, &QComboBox::activated, speed, [model, speed](int index) {
        if (model && index >= 0) {
            [[maybe_unused]] auto task = model->storeMenuBarExtraSpeedMode(MenuBarExtraSpeedModes::fromStored(speed->itemData(index).toInt()));
        }
    });
    section->addRow(trailingRow(QStringLiteral("Real-time Speed"), speed));
    section->addRow(trailingRow(QStringLiteral("Keep Tray in Background"),
        FormSwitch::forUserChanges(m_model->menuBarExtraInBackground(), appViewChild("menuBarExtraInBackground"), [model](bool on) {
            if (model) {
                [[maybe_unused]] auto task = model->storeMenuBarExtraInBackground(on);
            }
        })));
    return section;
}

QWidget* AppView::cacheSection()
{
    auto* section = new FormSection;
    section->setObjectName(appViewChild("cache"));
    QWidget* size = selectableValueRow(QStringLiteral("Cache Size"), m_model->cacheSizeText());
    size->setObjectName(appViewChild("cacheSize"));
    section->addRow(size);
    // The size is 0 until it has been measured and again after clearing, so the button appears
    // only once there is at least one byte to remove.
    if (m_model->cacheSize() >= 1) {
        QPointer<AppViewModel> model(m_model);
        section->addRow(destructiveSymbolButton(QStringLiteral("Clear Cache"), QStringLiteral("trash"),
            [model] {
                if (model) {
                    [[maybe_unused]] auto task = model->clearCache();
                }
            },
            appViewChild("clearCache")));
    }
    return section;
}

void AppView::buildForm()
{
    // This may run inside a handler of the old form: a language choice calls applyLanguage, which
    // emits changed, which lands here before the handler returns. The scroll position has to be
    // read before that form is retired.
    int scrolled = 0;
    if (m_form) {
        scrolled = m_form->verticalScrollBar()->value();
        retireForm(m_form);
    }
    m_form = groupedForm();
    m_form->setObjectName(appViewChild("form"));
    m_form->add(languageSection());
    QPointer<AppViewModel> model(m_model);
    auto* login = toggleSection(KelvraBundleWords::standard(QStringLiteral("Start At Login")),
        KelvraBundleWords::standard(QStringLiteral(
            "Launch the application when the system is logged in. If enabled at the same time as `Show in Tray` and `Keep Tray in "
            "Background`, the application interface will not be opened automatically.")),
        m_model->startAtLogin(), std::nullopt, immediateChange([model](bool on) {
            if (model) {
                model->updateLoginItem(on);
            }
        }));
    login->setObjectName(appViewChild("startAtLogin"));
    m_form->add(login);
    m_form->add(trayRows());
    m_form->add(cacheSection());
    FormSection* terminal = GhosttyConfigurationView::settingsSection(QStringLiteral("Tailscale"));
    terminal->setObjectName(appViewChild("tailscale"));
    m_form->add(terminal);
    if (Variant::useSystemExtension) {
        m_form->add(updatesSection(m_model));
        m_form->add(systemExtensionSection(m_model));
        m_form->add(helperServiceSection(m_model));
    }
    m_stack->addWidget(m_form);
    m_stack->setCurrentWidget(m_form);
    // Set last, when the new form has its rows and is on top. The scroll bar limits the value to
    // its own range, so an old position beyond it ends at the nearest limit.
    m_form->verticalScrollBar()->setValue(scrolled);
}

} // namespace kelvra
