/*
 * Builds the form for a remote server around a view model and puts it into a sheet. The model's
 * original record fills the fields once, in the constructor, and save() hands their texts back.
 * The model answers through signals: a change of its saving flag enables or disables the button,
 * and saved ends the form by the same finish() that "Cancel" uses.
 */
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
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvra {
namespace {

// Makes one text field. The prompt is looked up for translation, while the value is shown exactly
// as stored. The field has no parent yet; the row it is put into takes it over.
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
    : QWidget(parent), m_model(new EditRemoteServerViewModel(store, std::move(origin), std::move(onChanged), this))
{
    // Read back from the model because the origin parameter was moved into it above and no longer
    // holds the record.
    const std::optional<RemoteServer>& server = m_model->origin();
    setObjectName(QStringLiteral("kelvra.remote.editor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* heading = new QLabel(title());
    heading->setObjectName(QStringLiteral("kelvra.remote.editor.title"));
    // Keeps QLabel from guessing at rich text, so the title appears character for character.
    heading->setTextFormat(Qt::PlainText);
    QFont headline = heading->font();
    headline.setBold(true);
    heading->setFont(headline);
    heading->setContentsMargins(20, 20, 20, 12);
    layout->addWidget(heading);

    // A new server and a stored one without a name both give an empty field, which then shows the
    // "Optional" prompt.
    m_name = field("kelvra.remote.editor.name", "Optional", server ? server->name.value_or(QString()) : QString());
    m_url = field("kelvra.remote.editor.url", "Required", server ? server->url : QString());
    m_secret = field("kelvra.remote.editor.secret", "Optional", server ? server->secret : QString());
    // Only the display is masked; text() still returns the real characters, which is what save()
    // passes on.
    m_secret->setEchoMode(QLineEdit::Password);
    GroupedForm* form = groupedForm({ headerSection(QStringLiteral("Server"),
        QList<QWidget*> { hiddenLabelsRow(KelvraBundleWords::standard("Name"), m_name), hiddenLabelsRow(KelvraBundleWords::standard("URL"), m_url),
            hiddenLabelsRow(KelvraBundleWords::standard("Secret"), m_secret) }) });
    // The stretch gives spare height to the form, so the heading and the buttons keep their own
    // size.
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
    // Cancelling goes straight to finish() and leaves the model and the store untouched.
    connect(cancel, &QPushButton::clicked, this, &EditRemoteServerView::finish);
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    // The flag also drops after a failed save, which makes the button usable again for another try
    // with the same texts.
    connect(m_model, &EditRemoteServerViewModel::isSavingChanged, this, [this] { m_save->setEnabled(!m_model->isSaving()); });
    connect(m_model, &EditRemoteServerViewModel::saved, this, &EditRemoteServerView::finish);
    AlertPresenter::attach(this, m_model);
}

PlatformSheet* EditRemoteServerView::present(QWidget* parent, RemoteServerManager& store, std::optional<RemoteServer> origin, OnChanged onChanged)
{
    // Created without a parent: the container takes the editor and the sheet takes the container,
    // so the form goes away together with the sheet.
    auto* editor = new EditRemoteServerView(store, std::move(origin), std::move(onChanged));
    auto* container = new NavigationSheet(std::nullopt, NavigationSheet::SheetSize::large, false, {}, editor);
    container->setMinimumSize(500, 400);
    auto* sheet = new PlatformSheet(container, PlatformSheetSize::standard(), parent);
    sheet->setObjectName(QStringLiteral("kelvra.remote.sheet"));
    // The sheet deletes itself on closing, so a caller must not use the returned pointer after
    // that.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    return sheet;
}

// The texts are passed by value, so typing during a running save does not change what is stored.
QCoro::Task<void> EditRemoteServerView::save() { return m_model->save(m_name->text(), m_url->text(), m_secret->text()); }

void EditRemoteServerView::finish()
{
    // Emitted before the dismissal, while the form and its sheet still exist for whoever listens.
    Q_EMIT finished();
    PlatformSheet::dismiss(this);
}

} // namespace kelvra
