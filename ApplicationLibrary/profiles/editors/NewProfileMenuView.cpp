/*
 * Shows three ways to start a profile plus a Cancel button, and connects them to the view model
 * and the form sheet. Importing and scanning hand their result to m_model, which answers with
 * formRequested, leading to openForm, or with dismissRequested, leading to dismiss. Creating by
 * hand skips the model and opens an empty form. The form gets the model's selectAndDismiss as its
 * success callback, so a created profile also closes the menu through the model. The environments,
 * the form and its sheet are held by QPointer and read as null once destroyed.
 */
#include "ApplicationLibrary/profiles/editors/NewProfileMenuView.h"

#include "ApplicationLibrary/foundation/AccentPlainButton.h"
#include "ApplicationLibrary/foundation/AlertPresenter.h"
#include "ApplicationLibrary/foundation/FormSection.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"
#include "ApplicationLibrary/foundation/PlatformSheet.h"
#include "ApplicationLibrary/profiles/editors/NewProfileMenuViewModel.h"
#include "ApplicationLibrary/profiles/editors/NewProfileView.h"
#include "ApplicationLibrary/profiles/editors/ProfileFileDialog.h"
#include "ApplicationLibrary/profiles/editors/ProfileFormFields.h"
#include "ApplicationLibrary/profiles/editors/ProfileWords.h"
#include "Library/tunnel/ExtensionEnvironments.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvra {
namespace {

// `english` is the key that ProfileWords looks up, not the final text. The icon is a square as
// high as the label's font, so it matches the text beside it.
QWidget* entryLabel(const QString& english, const QString& symbol, const QColor& accent)
{
    auto* label = new QWidget;
    auto* row = new QHBoxLayout(label);
    row->setContentsMargins(0, 4, 0, 4);
    auto* icon = new QLabel;
    const int size = label->fontMetrics().height();
    icon->setPixmap(KelvraIcons::tintedPixmap(symbol, accent, QSize(size, size), label->devicePixelRatioF()));
    auto* text = new QLabel(ProfileWords::standard(english));
    text->setTextFormat(Qt::PlainText);
    row->addWidget(icon);
    row->addWidget(text, 1);
    return label;
}

} // namespace

NewProfileMenuView::NewProfileMenuView(ExtensionEnvironments& environments, ScannerPresenter scanner, QWidget* parent)
    : QWidget(parent), m_environments(&environments), m_scanner(std::move(scanner)), m_model(new NewProfileMenuViewModel(environments, this))
{
    setObjectName(QStringLiteral("newProfileMenu"));
    setWindowTitle(ProfileWords::standard(QStringLiteral("New Profile")));
    const QColor accent = palette().color(QPalette::Highlight);
    auto* section = new FormSection;
    // One row of the menu: object name, English key, icon name and the member function to run.
    // Adding a row to the table below is enough to get another working button.
    struct Entry {
        const char* name;
        const char* english;
        const char* symbol;
        void (NewProfileMenuView::*action)();
    };
    const Entry entries[] = {
        { "newProfileMenu.importFromFile", "Import from File", "doc.badge.plus", &NewProfileMenuView::importFromFile },
        { "newProfileMenu.scanQRCode", "Scan QR Code", "qrcode.viewfinder", &NewProfileMenuView::scanQRCode },
        { "newProfileMenu.createManually", "Create Manually", "square.and.pencil", &NewProfileMenuView::createManually },
    };
    for (const Entry& entry : entries) {
        // The action is copied into the lambda because `entry` refers to a local array that is
        // gone once the constructor returns.
        auto* button = new AccentPlainButton(entryLabel(QLatin1String(entry.english), QLatin1String(entry.symbol), accent),
            [this, action = entry.action] { (this->*action)(); });
        button->setObjectName(QLatin1String(entry.name));
        // The visible text sits in a child label, so the button itself needs an accessible name.
        button->setAccessibleName(ProfileWords::standard(QLatin1String(entry.english)));
        // The row is recognised by its member function rather than its name, and the cast asks
        // whether the std::function holds anything to call.
        if (entry.action == &NewProfileMenuView::scanQRCode) {
            button->setEnabled(static_cast<bool>(m_scanner));
        }
        section->addRow(button);
    }

    QPushButton* cancel = ProfileFormFields::barButton(QStringLiteral("newProfileMenu.cancel"), QStringLiteral("Cancel"));
    connect(cancel, &QPushButton::clicked, this, &NewProfileMenuView::dismiss);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 8, 16, 12);
    bar->addStretch(1);
    bar->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ProfileFormFields::sheetTitle(QStringLiteral("New Profile")));
    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 0, 16, 16);
    body->addWidget(section);
    layout->addLayout(body);
    layout->addStretch(1);
    layout->addWidget(divider);
    layout->addLayout(bar);
    m_alerts = AlertPresenter::attach(this, m_model);
    // The model decides and the view acts: a form request opens the sheet, and a dismiss request
    // takes the same way out as Cancel.
    connect(m_model, &NewProfileMenuViewModel::formRequested, this, &NewProfileMenuView::openForm);
    connect(m_model, &NewProfileMenuViewModel::dismissRequested, this, &NewProfileMenuView::dismiss);
}


// Searches all descendants by object name, for example "newProfileMenu.scanQRCode", and returns
// null if no button has it.
QAbstractButton* NewProfileMenuView::entry(const QString& name) const { return findChild<QAbstractButton*>(name); }

void NewProfileMenuView::importFromFile()
{
    const std::optional<QUrl> chosen = ProfileFileDialog::chooseFile(this,
        { ProfileWords::standard(QStringLiteral("Kelvra profile (*.bpf)")), ProfileWords::standard(QStringLiteral("JSON (*.json)")) });
    // Without a choice nothing happens and the menu stays open. The task returned by
    // handleChosenFile is not awaited, so this slot returns while a profile file may still be
    // being read; the outcome arrives through the model's signals or alert.
    if (chosen) {
        m_model->handleChosenFile(*chosen);
    }
}

void NewProfileMenuView::scanQRCode()
{
    // The method is public and can be called although the button is disabled, and calling an empty
    // std::function would throw.
    if (!m_scanner) {
        return;
    }
    // The scanner may still deliver a result after the menu is gone; the QPointer is null by then
    // and the result is dropped.
    QPointer<NewProfileMenuViewModel> model(m_model);
    m_scanner(this, [model](QRScanResult result) {
        if (model) {
            model->handleScanResult(result);
        }
    });
}

void NewProfileMenuView::createManually() { openForm(std::nullopt, std::nullopt); }

// At most one of the two requests is filled in by the callers here; with neither, the form starts
// blank.
void NewProfileMenuView::openForm(std::optional<NewProfileImportRequest> importRequest,
                                  std::optional<NewProfileLocalImportRequest> localImportRequest)
{
    if (!m_environments) {
        return;
    }
    // A sheet that is still open is rejected before the pointers are overwritten, so two forms do
    // not compete for one menu.
    if (m_formSheet) {
        m_formSheet->reject();
    }
    m_form = new NewProfileView(*m_environments, std::move(importRequest), std::move(localImportRequest), m_model->selectAndDismiss());
    auto* sheet = new PlatformSheet(m_form, PlatformSheetSize::standard(), this);
    // The sheet deletes itself when closed, which resets m_formSheet to null, and the check above
    // then finds nothing to reject.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_formSheet = sheet;
    sheet->open();
}

// Shared by Cancel and the model's request. The signal goes out before the sheet is closed, so
// listeners hear it while the menu still exists.
void NewProfileMenuView::dismiss()
{
    Q_EMIT dismissRequested();
    PlatformSheet::dismiss(this);
}

} // namespace kelvra
