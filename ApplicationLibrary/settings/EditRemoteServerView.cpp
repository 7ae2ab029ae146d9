#include "ApplicationLibrary/settings/EditRemoteServerView.h"

#include "ApplicationLibrary/foundation/AlertPresenter.h"
#include "ApplicationLibrary/foundation/FormRows.h"
#include "ApplicationLibrary/foundation/FormSection.h"
#include "ApplicationLibrary/foundation/GroupedForm.h"
#include "ApplicationLibrary/foundation/NavigationSheet.h"
#include "ApplicationLibrary/foundation/PlatformSheet.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "Library/storage/RemoteServerManager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvra {
namespace {

QLineEdit* field(const char* name, const char* prompt, const QString& value)
{
    auto* edit = new QLineEdit(value);
    edit->setObjectName(QLatin1String(name));
    edit->setPlaceholderText(KelvraBundleWords::standard(prompt));
    edit->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    edit->setMinimumWidth(240);
    return edit;
}

} // namespace

EditRemoteServerView::EditRemoteServerView(RemoteServerManager& store, std::optional<RemoteServer> origin, OnChanged onChanged, QWidget* parent)
    : QWidget(parent), m_store(store), m_origin(std::move(origin)), m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("kelvra.remote.editor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* heading = new QLabel(title());
    heading->setObjectName(QStringLiteral("kelvra.remote.editor.title"));
    heading->setTextFormat(Qt::PlainText);
    QFont headline = heading->font();
    headline.setBold(true);
    heading->setFont(headline);
    heading->setContentsMargins(20, 20, 20, 12);
    layout->addWidget(heading);

    m_name = field("kelvra.remote.editor.name", "Optional", m_origin ? m_origin->name.value_or(QString()) : QString());
    m_url = field("kelvra.remote.editor.url", "Required", m_origin ? m_origin->url : QString());
    m_secret = field("kelvra.remote.editor.secret", "Optional", m_origin ? m_origin->secret : QString());
    m_secret->setEchoMode(QLineEdit::Password);
    GroupedForm* form = groupedForm({ headerSection(QStringLiteral("Server"),
        QList<QWidget*> { hiddenLabelsRow(KelvraBundleWords::standard("Name"), m_name), hiddenLabelsRow(KelvraBundleWords::standard("URL"), m_url),
            hiddenLabelsRow(KelvraBundleWords::standard("Secret"), m_secret) }) });
    layout->addWidget(form, 1);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(20, 12, 20, 20);
    auto* cancel = new QPushButton(KelvraBundleWords::standard("Cancel"));
    cancel->setObjectName(QStringLiteral("kelvra.remote.editor.cancel"));
    m_save = new QPushButton(KelvraBundleWords::standard("Save"));
    m_save->setObjectName(QStringLiteral("kelvra.remote.editor.save"));
    m_save->setDefault(true);
    bar->addStretch(1);
    bar->addWidget(cancel);
    bar->addWidget(m_save);
    layout->addLayout(bar);
    connect(cancel, &QPushButton::clicked, this, [this] { close(false); });
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    AlertPresenter::attach(this, this);
}

PlatformSheet* EditRemoteServerView::present(QWidget* parent, RemoteServerManager& store, std::optional<RemoteServer> origin, OnChanged onChanged)
{
    auto* editor = new EditRemoteServerView(store, std::move(origin), std::move(onChanged));
    auto* container = new NavigationSheet(std::nullopt, NavigationSheet::SheetSize::large, false, {}, editor);
    container->setMinimumSize(500, 400);
    auto* sheet = new PlatformSheet(container, PlatformSheetSize::standard(), parent);
    sheet->setObjectName(QStringLiteral("kelvra.remote.sheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    return sheet;
}

QString EditRemoteServerView::title() const { return m_origin ? KelvraBundleWords::standard("Edit Server") : KelvraBundleWords::standard("New Server"); }

void EditRemoteServerView::setAlert(std::optional<AlertState> alert)
{
    m_alert = std::move(alert);
    Q_EMIT alertChanged();
}

void EditRemoteServerView::setSaving(bool saving)
{
    m_saving = saving;
    m_save->setEnabled(!saving);
}

QCoro::Task<void> EditRemoteServerView::save()
{
    if (m_saving) {
        co_return;
    }
    QString url;
    try {
        url = RemoteServer::validateURL(m_url->text());
    } catch (const std::exception& error) {
        setAlert(AlertState(QStringLiteral("parse server URL"), error));
        co_return;
    }
    // A copy: the listed record changes only when the page reloads after the store succeeded.
    RemoteServer record = m_origin.value_or(RemoteServer {});
    const QString name = m_name->text().trimmed();
    record.name = name.isEmpty() ? std::nullopt : std::optional<QString>(name);
    record.url = url;
    record.secret = m_secret->text();
    QPointer<EditRemoteServerView> self(this);
    // Kept in this frame: the list page it reloads may delete this sheet while it runs.
    const auto onChanged = m_onChanged;
    setSaving(true);
    try {
        if (m_origin) {
            co_await m_store.update(record);
        } else {
            co_await m_store.create(record);
        }
    } catch (const std::exception& error) {
        if (self) {
            setSaving(false);
            setAlert(AlertState(QStringLiteral("save server"), error));
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    if (onChanged) {
        co_await onChanged();
    }
    if (self) {
        close(true);
    }
}

void EditRemoteServerView::close(bool)
{
    Q_EMIT finished();
    PlatformSheet::dismiss(this);
}

} // namespace kelvra
