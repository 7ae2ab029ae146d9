#include "ApplicationLibrary/profiles/editors/NewProfileMenuView.h"

#include "ApplicationLibrary/foundation/AccentPlainButton.h"
#include "ApplicationLibrary/foundation/AlertPresenter.h"
#include "ApplicationLibrary/foundation/FormSection.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"
#include "ApplicationLibrary/foundation/PlatformSheet.h"
#include "ApplicationLibrary/profiles/editors/NewProfileView.h"
#include "ApplicationLibrary/profiles/editors/ProfileEditorError.h"
#include "ApplicationLibrary/profiles/editors/ProfileFileDialog.h"
#include "ApplicationLibrary/profiles/editors/ProfileFormFields.h"
#include "ApplicationLibrary/profiles/editors/ProfileWords.h"
#include "ApplicationLibrary/qr/BinaryMeta.h"
#include "Library/core/BlockingIO.h"
#include "Library/core/RegularFiles.h"
#include "Library/engine/ZovavuRemoteProfileImportLink.h"
#include "Library/storage/SharedPreferences.h"
#include "Library/storage/SharedPreferencesAsync.h"
#include "Library/tunnel/ExtensionEnvironments.h"

#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cerrno>

namespace kelvra {
namespace {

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

ZovavuProfileContent readProfileFile(const QString& path)
{
    // Something other than a file (a pipe, which would never end) is no profile file, as the
    // reader says; any other failure to open is a lack of access.
    QFile probe;
    if (!RegularFiles::openRegularFile(probe, path) && errno != EINVAL) {
        throw ProfileEditorError::menuFileNotAccessible();
    }
    probe.close();
    return ZovavuProfileContent::fromFile(path);
}

} // namespace

NewProfileMenuView::NewProfileMenuView(ExtensionEnvironments& environments, ScannerPresenter scanner, QWidget* parent)
    : QWidget(parent), m_environments(&environments), m_scanner(std::move(scanner))
{
    setObjectName(QStringLiteral("newProfileMenu"));
    setWindowTitle(ProfileWords::standard(QStringLiteral("New Profile")));
    const QColor accent = palette().color(QPalette::Highlight);
    auto* section = new FormSection;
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
        auto* button = new AccentPlainButton(entryLabel(QLatin1String(entry.english), QLatin1String(entry.symbol), accent),
            [this, action = entry.action] { (this->*action)(); });
        button->setObjectName(QLatin1String(entry.name));
        button->setAccessibleName(ProfileWords::standard(QLatin1String(entry.english)));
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
    m_alerts = AlertPresenter::attach(this, this);
}


QAbstractButton* NewProfileMenuView::entry(const QString& name) const { return findChild<QAbstractButton*>(name); }

void NewProfileMenuView::setAlert(std::optional<AlertState> alert)
{
    m_alert = std::move(alert);
    Q_EMIT alertChanged();
}

void NewProfileMenuView::importFromFile()
{
    const std::optional<QUrl> chosen = ProfileFileDialog::chooseFile(this,
        { ProfileWords::standard(QStringLiteral("Kelvra profile (*.bpf)")), ProfileWords::standard(QStringLiteral("JSON (*.json)")) });
    if (chosen) {
        handleChosenFile(*chosen);
    }
}

void NewProfileMenuView::scanQRCode()
{
    if (!m_scanner) {
        return;
    }
    QPointer<NewProfileMenuView> self(this);
    m_scanner(this, [self](QRScanResult result) {
        if (self) {
            self->handleScanResult(result);
        }
    });
}

void NewProfileMenuView::createManually() { openForm(std::nullopt, std::nullopt); }

void NewProfileMenuView::handleChosenFile(const QUrl& file)
{
    const QFileInfo info(file.toLocalFile());
    if (info.suffix().toLower() == QLatin1String("json")) {
        // The form reads the file when the profile is created.
        openForm(std::nullopt, NewProfileLocalImportRequest { info.completeBaseName(), file });
        return;
    }
    [](QPointer<NewProfileMenuView> self, QString path) -> QCoro::Task<void> {
        std::optional<ZovavuProfileContent> content;
        std::exception_ptr failure;
        try {
            content = co_await BlockingIO::run([path] { return readProfileFile(path); });
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) {
            co_return;
        }
        if (content) {
            self->confirmImport(*content);
        } else {
            self->setAlert(AlertState(QStringLiteral("read imported profile file"), failure));
        }
    }(this, file.toLocalFile());
}

void NewProfileMenuView::handleScanResult(const QRScanResult& result)
{
    if (result.kind == QRScanResult::Kind::qrsData) {
        try {
            const BinaryMeta::FileWithMeta payload = BinaryMeta::readFileHeaderMeta(result.data);
            confirmImport(ZovavuProfileContent::from(payload.file));
        } catch (const std::exception& error) {
            setAlert(AlertState(QStringLiteral("decode QRS profile data"), error));
        }
        return;
    }
    std::optional<ZovavuRemoteProfileImportLink> link;
    try {
        link = ZovavuParseRemoteProfileImportLink(result.string);
    } catch (const std::exception& error) {
        setAlert(AlertState(QStringLiteral("parse QR code profile link"), error));
        return;
    }
    if (!link) {
        setAlert(AlertState::fromErrorMessage(
            ProfileWords::standard(QStringLiteral("The QR code does not contain a valid profile import link."))));
        return;
    }
    openForm(NewProfileImportRequest { link->name, link->url }, std::nullopt);
}

void NewProfileMenuView::confirmImport(const ZovavuProfileContent& content)
{
    QPointer<NewProfileMenuView> self(this);
    AlertState::ButtonState import { QStringLiteral("Import"), AlertState::ButtonState::Role::none, [self, content] {
                                        if (self) {
                                            self->importContent(content);
                                        }
                                    } };
    AlertState::ButtonState cancel { QStringLiteral("Cancel"), AlertState::ButtonState::Role::cancel, {} };
    setAlert(AlertState(QStringLiteral("Import Profile"),
        ProfileWords::standard(QStringLiteral("Are you sure to import profile %1?"), content.name), import, cancel));
}

void NewProfileMenuView::importContent(ZovavuProfileContent content)
{
    [](QPointer<NewProfileMenuView> self, ZovavuProfileContent content) -> QCoro::Task<void> {
        try {
            co_await content.importProfile();
        } catch (...) {
            if (self) {
                self->setAlert(AlertState(QStringLiteral("import profile"), std::current_exception()));
            }
            co_return;
        }
        if (self && self->m_environments) {
            Q_EMIT self->m_environments->profileUpdate();
        }
        if (self) {
            self->dismiss();
        }
    }(this, std::move(content));
}

void NewProfileMenuView::openForm(std::optional<NewProfileImportRequest> importRequest,
                                  std::optional<NewProfileLocalImportRequest> localImportRequest)
{
    if (!m_environments) {
        return;
    }
    if (m_formSheet) {
        m_formSheet->reject();
    }
    QPointer<NewProfileMenuView> self(this);
    // A created profile becomes the selected one, and the menu's work is done.
    NewProfileViewModel::Success selectAndClose = [self](Profile profile) -> QCoro::Task<void> {
        if (profile.id) {
            co_await SharedPreferences::selectedProfileID.setAsync(*profile.id);
        }
        if (self) {
            self->dismiss();
        }
    };
    m_form = new NewProfileView(*m_environments, std::move(importRequest), std::move(localImportRequest), std::move(selectAndClose));
    auto* sheet = new PlatformSheet(m_form, PlatformSheetSize::standard(), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_formSheet = sheet;
    sheet->open();
}

void NewProfileMenuView::dismiss()
{
    Q_EMIT dismissRequested();
    PlatformSheet::dismiss(this);
}

} // namespace kelvra
