/*
 * Builds three form sections from the state an AppViewModel has at the moment of the call. Nothing
 * here listens to the model, so a later change shows only in sections that are built again. The
 * install, update and uninstall buttons come from actionButton, which hands the click to starter;
 * the website and Enable buttons carry lambdas of their own. Both ways hold the model through a
 * QPointer, so a button that outlives the model does nothing.
 */
#include "ApplicationLibrary/settings/SystemExtensionSections.h"

#include "ApplicationLibrary/foundation/FormRows.h"
#include "ApplicationLibrary/foundation/FormSection.h"
#include "ApplicationLibrary/foundation/FormTextStyle.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/settings/AppViewModel.h"
#include "ApplicationLibrary/settings/SettingsRows.h"

#include <QLabel>
#include <QPointer>

namespace kelvra {

namespace {

// The prefix ends in a dot and is joined directly with a suffix: "download" becomes
// "kelvra.settings.app.download".
const QString kSystemExtensionSectionsName = QStringLiteral("kelvra.settings.app.");

using Run = QCoro::Task<void> (AppViewModel::*)();

// Turns a member coroutine into a click handler. Storing a pointer to member lets one helper serve
// the actions of both the tunnel host and the helper service.
std::function<void()> starter(AppViewModel* model, Run run)
{
    QPointer<AppViewModel> guarded(model);
    return [guarded, run] {
        if (guarded) {
            // A QCoro task starts at the call and carries on after its handle is dropped, so the
            // click doesn't wait for an action that suspends.
            [[maybe_unused]] auto task = ((*guarded).*run)();
        }
    };
}

AccentPlainButton* actionButton(AppViewModel* model, AppViewModel::Action action, const QString& title, const QString& symbol, Run run,
                                const QString& name, bool destructive = false)
{
    // Both factories take the same arguments; the flag only decides which kind of button is made.
    AccentPlainButton* button = destructive ? destructiveSymbolButton(title, symbol, starter(model, run), kSystemExtensionSectionsName + name)
                                            : symbolButton(title, symbol, starter(model, run), kSystemExtensionSectionsName + name);
    // Read once, at construction: a section built while the action runs gets a disabled button,
    // and one built afterwards an enabled button.
    button->setEnabled(!model->isRunning(action));
    return button;
}

} // namespace

FormSection* updatesSection(AppViewModel* model)
{
    QPointer<AppViewModel> guarded(model);
    auto* section = headerSection(QStringLiteral("Updates"),
        QList<QWidget*> { symbolButton(QStringLiteral("Download the latest Kelvra"), QStringLiteral("safari"),
            [guarded] {
                if (guarded) {
                    guarded->openWebsite();
                }
            },
            kSystemExtensionSectionsName + QStringLiteral("download")) });
    section->setObjectName(kSystemExtensionSectionsName + QStringLiteral("updates"));
    return section;
}

FormSection* systemExtensionSection(AppViewModel* model)
{
    using Action = AppViewModel::Action;
    QList<QWidget*> rows;
    // Install is never offered beside Update and Uninstall; the installed state picks one set or
    // the other.
    if (model->systemExtensionInstalled()) {
        rows << actionButton(model, Action::updateSystemExtension, QStringLiteral("Update"), QStringLiteral("arrow.down.doc.fill"),
            &AppViewModel::updateSystemExtension, QStringLiteral("systemExtension.update"));
        rows << actionButton(model, Action::uninstallSystemExtension, QStringLiteral("Uninstall"), QStringLiteral("trash.fill"),
            &AppViewModel::uninstallSystemExtension, QStringLiteral("systemExtension.uninstall"), true);
    } else {
        rows << actionButton(model, Action::installSystemExtension, QStringLiteral("Install"), QStringLiteral("lock.doc.fill"),
            &AppViewModel::installSystemExtension, QStringLiteral("systemExtension.install"));
    }
    auto* section = headerSection(QStringLiteral("Tunnel Host"), rows);
    section->setObjectName(kSystemExtensionSectionsName + QStringLiteral("systemExtension"));
    return section;
}

FormSection* helperServiceSection(AppViewModel* model)
{
    using Action = AppViewModel::Action;
    using Status = HelperServiceManager::Status;
    auto* section = new FormSection(KelvraBundleWords::standard(QStringLiteral("Helper Service")));
    section->setObjectName(kSystemExtensionSectionsName + QStringLiteral("helperService"));
    // The explanation under the title keeps its own letter case.
    QLabel* explanation = localizedLabel(QString());
    setDescriptionText(explanation, KelvraBundleWords::standard(QStringLiteral(
        "This helper service provides process lookup for `process_name` and `process_path` routing rules, and manages the working directory.")));
    explanation->setObjectName(kSystemExtensionSectionsName + QStringLiteral("helperService.explanation"));
    explanation->setWordWrap(true);
    // font() returns a const reference, so a copy is changed and set back. Only the size differs;
    // family and weight stay those of the label.
    QFont caption = explanation->font();
    caption.setPixelSize(FormTextStyle::captionSize);
    explanation->setFont(caption);
    FormTextStyle::makeSecondary(explanation);
    section->addRow(explanation);
    // Until the status is loaded, rootHelperStatus is not consulted: a progress row stands in for
    // the buttons. The explanation was added above and shows in either case.
    if (!model->helperStatusLoaded()) {
        section->addRow(busyIndicator(kSystemExtensionSectionsName + QStringLiteral("helperService.progress")));
        return section;
    }
    QPointer<AppViewModel> guarded(model);
    // There is no default case, so compilers can warn when an enumerator is left out. A value
    // outside these cases would leave the explanation alone in the section.
    switch (model->rootHelperStatus()) {
    case Status::enabled:
        section->addRow(actionButton(model, Action::updateHelper, QStringLiteral("Update"), QStringLiteral("arrow.down.doc.fill"),
            &AppViewModel::updateHelperService, QStringLiteral("helperService.update")));
        section->addRow(actionButton(model, Action::uninstallHelper, QStringLiteral("Uninstall"), QStringLiteral("trash.fill"),
            &AppViewModel::uninstallHelperService, QStringLiteral("helperService.uninstall"), true));
        break;
    case Status::requiresApproval:
        // enableHelperService is called on the guarded model directly, without starter and without
        // an Action.
        section->addRow(symbolButton(QStringLiteral("Enable"), QStringLiteral("switch.2"),
            [guarded] {
                if (guarded) {
                    guarded->enableHelperService();
                }
            },
            kSystemExtensionSectionsName + QStringLiteral("helperService.enable")));
        break;
    case Status::notRegistered:
    // In both states the one thing offered is an installation, so they share a button.
    case Status::notFound:
        section->addRow(actionButton(model, Action::installHelper, QStringLiteral("Install"), QStringLiteral("square.and.arrow.down.fill"),
            &AppViewModel::installHelperService, QStringLiteral("helperService.install")));
        break;
    }
    return section;
}

} // namespace kelvra
