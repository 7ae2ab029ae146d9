/*
 * Turns changes of the navigation's sheet flags into dialogs. A change reaches present(), which
 * drops the sheet's old dialog and, if the flag is set, has build() make a new one around a screen
 * from a builder or a fallback. Closing runs the other way: a back action or a finished dialog
 * changes the navigation, and that change comes back to present(). The flags are thus the source
 * of truth, and m_dialogs only records what is on screen, with one dialog at most for each sheet.
 */
#include "ApplicationLibrary/home/KelvraHomeSheets.h"

#include "ApplicationLibrary/foundation/background/KelvraAppBackground.h"
#include "ApplicationLibrary/foundation/KelvraLanguageBottomSheet.h"
#include "ApplicationLibrary/foundation/KelvraSizedSheet.h"
#include "ApplicationLibrary/home/KelvraHomeViewModel.h"
#include "ApplicationLibrary/home/KelvraMenuDrawerOverlay.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/regionpicker/KelvraRegionView.h"
#include "ApplicationLibrary/screens/KelvraLegalContent.h"
#include "ApplicationLibrary/screens/KelvraScreenTopBar.h"
#include "ApplicationLibrary/screens/KelvraVPNDisclosureView.h"

#include <QMetaEnum>
#include <QVBoxLayout>

namespace kelvra {
namespace {

constexpr QSize languageSheetSize { 420, 560 };

// Stands in for a screen that has no builder: the title and a working back button, so the sheet
// can still be left. The stretch below keeps the bar at the top.
QWidget* screenWithTopBarOnly(const QString& title, std::function<void()> onBack)
{
    auto* screen = new QWidget;
    KelvraAppBackground::attach(screen);
    auto* layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new KelvraScreenTopBar(title, std::move(onBack), QStringLiteral("kelvra.screen.back"), true, false));
    layout->addStretch(1);
    return screen;
}

// A window-modal dialog on the application background with `content` edge to edge, fixed at
// `size` like every product sheet.
QDialog* dialogHolding(QWidget* content, QSize size, QWidget* window)
{
    // The window is the dialog's parent, so it deletes the dialog if it goes first; m_dialogs
    // holds QPointers, which then become null.
    auto* dialog = new QDialog(window);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setFixedSize(size);
    // As in every product sheet, no control has the focus before the first Tab.
    dialog->setFocus();
    KelvraAppBackground::attach(dialog);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    return dialog;
}

} // namespace

KelvraHomeSheets::KelvraHomeSheets(KelvraHomeViewModel& model, QWidget& host, QHash<KelvraHomeSheet, KelvraHomeSheetBuilder> builders)
    : QObject(&host)
    , m_model(model)
    , m_host(host)
    , m_builders(std::move(builders))
{
    // Only changes are followed: a flag already set before this object exists opens nothing until
    // it is signalled again.
    QObject::connect(&model.navigation(), &KelvraHomeNavigation::sheetChanged, this, &KelvraHomeSheets::present);
}

KelvraHomeSheets::~KelvraHomeSheets()
{
    // The dialogs are children of the window, not of this object, so they have to be deleted here.
    // Each is disconnected first, so that nothing it emits while dying calls back into a
    // half-destroyed object.
    for (const QPointer<QDialog>& dialog : std::as_const(m_dialogs)) {
        if (dialog) {
            QObject::disconnect(dialog, nullptr, this, nullptr);
            delete dialog;
        }
    }
}

QString KelvraHomeSheets::title(KelvraHomeSheet sheet, KelvraHomeViewModel& model)
{
    const KelvraStrings strings = model.strings();
    // There is no default case, so a compiler can warn when a new sheet lacks a title; the empty
    // string below is for values outside the enumeration.
    switch (sheet) {
    case KelvraHomeSheet::account:
    case KelvraHomeSheet::auth:
        return strings.accountTitle;
    case KelvraHomeSheet::devices:
        return KelvraMenuDrawerOverlay::devicesTitle(model.language());
    case KelvraHomeSheet::region:
        return strings.region.title;
    case KelvraHomeSheet::support:
        return strings.support.title;
    case KelvraHomeSheet::appFilter:
        return KelvraBundleWords::standard(QStringLiteral("Routing"));
    case KelvraHomeSheet::macAppFilter:
        return strings.menuAppFilter;
    case KelvraHomeSheet::diagnostics:
        return strings.support.diagnosticsTitle;
    case KelvraHomeSheet::about:
        return strings.menuAbout;
    case KelvraHomeSheet::privacy:
        return strings.menuPrivacy;
    case KelvraHomeSheet::licenses:
        return strings.menuLicense;
    case KelvraHomeSheet::language:
        return strings.languagePickerTitle;
    case KelvraHomeSheet::vpnDisclosure:
        return KelvraVPNDisclosureView::texts(model.language()).title;
    }
    return QString();
}

// Region, diagnostics and licences have back steps of their own in the model or its navigation.
// Any other sheet just clears its flag: for support, the action is setPresented(support, false).
// The returned function refers to the model, which must outlive it.
std::function<void()> KelvraHomeSheets::backAction(KelvraHomeSheet sheet, KelvraHomeViewModel& model)
{
    switch (sheet) {
    case KelvraHomeSheet::region:
        return [&model] { model.closeRegionPicker(); };
    case KelvraHomeSheet::diagnostics:
        return [&model] { model.navigation().backFromDiagnostics(); };
    case KelvraHomeSheet::licenses:
        return [&model] { model.navigation().backFromLicenses(); };
    default:
        return [&model, sheet] { model.navigation().setPresented(sheet, false); };
    }
}

QWidget* KelvraHomeSheets::content(KelvraHomeSheet sheet)
{
    QWidget* screen = screenFor(sheet);
    // Every screen is a whole screen here: it fills the sheet, its background down to the
    // bottom edge, whatever height its content asks for (a list asks for a row or two).
    screen->setSizePolicy(screen->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    return screen;
}

QWidget* KelvraHomeSheets::screenFor(KelvraHomeSheet sheet)
{
    // A missing key yields an empty function, which tests false. Builders are asked first, so one
    // registered for region would replace the built-in picker below.
    if (const auto builder = m_builders.value(sheet)) {
        return builder(m_model);
    }
    if (sheet == KelvraHomeSheet::region) {
        const KelvraHomeEnvironment& environment = m_model.environment();
        return new KelvraRegionView(m_model.strings(), environment.regions, &environment.tunnel, backAction(sheet, m_model),
            environment.limits.reconnect);
    }
    return screenWithTopBarOnly(title(sheet, m_model), backAction(sheet, m_model));
}

// Language and the VPN disclosure are handled before content() is reached, so a builder registered
// for either is not consulted. The callbacks capture the model rather than this object.
QDialog* KelvraHomeSheets::build(KelvraHomeSheet sheet)
{
    KelvraHomeViewModel& model = m_model;
    QWidget* window = m_host.window();
    QDialog* dialog = nullptr;
    if (sheet == KelvraHomeSheet::language) {
        // A picker of its own size: room for the longest native name and several rows.
        dialog = dialogHolding(new KelvraLanguageBottomSheet(model.strings(), model.language(),
                                   [&model](KelvraLanguage language) { model.selectLanguage(language); }),
            languageSheetSize, window);
    } else if (sheet == KelvraHomeSheet::vpnDisclosure) {
        // Accepting goes to the model, while the second callback merely clears the flag.
        dialog = new KelvraSizedSheet(new KelvraVPNDisclosureView(model.language(), [&model] { model.acceptVPNDisclosure(); },
                                          [&model] { model.navigation().setPresented(KelvraHomeSheet::vpnDisclosure, false); },
                                          KelvraLegalContent::privacyPolicySource()),
            window);
    } else {
        dialog = new KelvraSizedSheet(content(sheet), window);
    }
    // A dialog of the home's window in the window manager's eyes, named as its screen is.
    dialog->setWindowTitle(title(sheet, model));
    // The enumerator's name ends the object name, as in "kelvra.sheet.account", so renaming an
    // enumerator changes the name by which the dialog can be found.
    dialog->setObjectName(QStringLiteral("kelvra.sheet.") + QString::fromLatin1(QMetaEnum::fromType<KelvraHomeSheet>().valueToKey(int(sheet))));
    // Qt does not pass a layout direction on to child widgets that are windows, so the host's is
    // copied here, once for each dialog built.
    dialog->setLayoutDirection(m_host.layoutDirection());
    return dialog;
}

void KelvraHomeSheets::present(KelvraHomeSheet sheet, bool presented)
{
    // The entry is taken out before anything else, so setting a flag that already has a dialog
    // replaces that dialog instead of adding a second.
    QPointer<QDialog> shown = m_dialogs.take(sheet);
    if (shown) {
        // Without this, a late finished() from the old dialog would remove its successor's entry
        // and clear the flag.
        QObject::disconnect(shown, nullptr, this, nullptr);
        shown->hide();
        // The call may come from a button inside this very dialog, so deletion waits for the event
        // loop instead of destroying the button under its own handler.
        shown->deleteLater();
    }
    if (!presented) {
        return;
    }
    QDialog* dialog = build(sheet);
    m_dialogs.insert(sheet, dialog);
    // Escape or the window's close button only clears the flag.
    QObject::connect(dialog, &QDialog::finished, this, [this, sheet, dialog] {
        // The entry goes before the flag is cleared, so the present() call that follows finds no
        // dialog and simply returns.
        m_dialogs.remove(sheet);
        dialog->deleteLater();
        m_model.navigation().setPresented(sheet, false);
    });
    dialog->open();
}

} // namespace kelvra
