/*
 * Shows the files of one report, with a toolbar to share or delete it, drawing whatever state the
 * model reports. Showing the page starts a load, and each filesChanged leads to refresh(), which
 * renews the progress bar, the empty text, the rows and the toolbar together. Sharing goes round
 * through the model: a press starts the export, shareChanged brings presentShare(), and the
 * picker's own changes are written back to the model. Buttons and picker therefore last for one
 * drawing only, while the model lives as long as the page.
 */
#include "ApplicationLibrary/tools/ReportDetailView.h"

#include "ApplicationLibrary/foundation/AlertPresenter.h"
#include "ApplicationLibrary/foundation/FormSection.h"
#include "ApplicationLibrary/foundation/FormTextStyle.h"
#include "ApplicationLibrary/foundation/GroupedForm.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"
#include "ApplicationLibrary/foundation/MetadataFormView.h"
#include "ApplicationLibrary/foundation/NavigationLinks.h"
#include "ApplicationLibrary/foundation/NavigationStackCompat.h"
#include "ApplicationLibrary/foundation/SharingServicePicker.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/tools/ReportFileContentView.h"
#include "ApplicationLibrary/tools/ReportPageLayout.h"
#include "ApplicationLibrary/tools/ReportToolbar.h"

#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvra {

ReportDetailView::ReportDetailView(ExtensionEnvironments& environments, const EngineReport& report, QWidget* parent)
    : QWidget(parent)
    , m_model(new ReportDetailViewModel(environments, report, this))
{
    setObjectName(QStringLiteral("kelvra.reportDetail"));
    setWindowTitle(m_model->title());
    const ReportPageLayout layout = ReportPageLayout::make(this, QStringLiteral("kelvra.reportDetail"));
    m_toolbar = layout.toolbar;
    m_form = layout.form;
    m_progress = layout.progress;
    m_empty = new QLabel(KelvraBundleWords::standard(QStringLiteral("Empty")), this);
    m_empty->setObjectName(QStringLiteral("kelvra.reportDetail.empty"));
    m_empty->setTextFormat(Qt::PlainText);
    FormTextStyle::makeSecondary(m_empty);
    layout.overlay->addWidget(m_empty, 0, 0, Qt::AlignCenter);

    QObject::connect(m_model, &ReportDetailViewModel::filesChanged, this, &ReportDetailView::refresh);
    QObject::connect(m_model, &ReportDetailViewModel::shareChanged, this, &ReportDetailView::presentShare);
    QObject::connect(m_model, &ReportDetailViewModel::dismissRequested, this, &ReportDetailView::dismiss);
    AlertPresenter::attach(this, m_model);
    // Drawn once before any load, after the signals are connected, so the page matches the model's
    // initial state from the start.
    refresh();
}

void ReportDetailView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each visit reads the files again, also on return from a file's page.
    if (!event->spontaneous()) {
        // Nothing waits for the load here; the page is redrawn when the model emits filesChanged.
        // Restoring a minimized window is a spontaneous show and starts no load.
        [[maybe_unused]] auto task = m_model->load();
    }
}

// Yields one of three pictures: progress alone while loading, the "Empty" text when loading has
// ended without files, or the file section. Files left from an earlier load are not shown during a
// new one: with two files and a load running, the form is empty and the toolbar has no buttons.
void ReportDetailView::refresh()
{
    const bool loading = m_model->isLoading();
    const bool empty = m_model->files().isEmpty();
    m_progress->setVisible(loading);
    m_empty->setVisible(!loading && empty);
    m_form->clear();
    if (!loading && !empty) {
        QList<QWidget*> rows;
        for (const ReportFileRow& row : m_model->files()) {
            rows.append(fileRow(row));
        }
        FormSection* section = headerSection(QStringLiteral("Files"), rows);
        section->setObjectName(QStringLiteral("kelvra.reportDetail.files"));
        m_form->add(section);
    }
    buildToolbar();
}

// A file that opens neither as metadata nor as text stays a plain label without a link. The link
// functions capture the row by value, since the reference points into the model's list, which a
// later load may replace.
QWidget* ReportDetailView::fileRow(const ReportFileRow& row) const
{
    auto* label = new QLabel(row.displayName);
    label->setTextFormat(Qt::PlainText);
    FormTextStyle::alignLeading(label);
    QWidget* widget = label;
    if (row.opens == ReportFileRow::Opens::metadata) {
        widget = destinationLink([row] { return new MetadataFormView(row.fileURL, row.displayName); }, label);
    } else if (row.opens == ReportFileRow::Opens::text) {
        widget = destinationLink([row] { return new ReportFileContentView(row.fileURL, row.displayName); }, label);
    }
    widget->setObjectName(QStringLiteral("kelvra.reportDetail.file.") + row.id);
    return widget;
}

void ReportDetailView::buildToolbar()
{
    ReportToolbar::clear(m_toolbar);
    // These pointers refer to buttons of the toolbar just cleared. Resetting them before the early
    // return keeps them null while there is nothing to share or delete.
    m_share = nullptr;
    m_delete = nullptr;
    if (m_model->isLoading() || m_model->files().isEmpty()) {
        return;
    }
    QPointer<ReportDetailViewModel> model(m_model);
    // Shared by the plain button and both menu actions, so the three differ only in the flag they
    // pass. It ends at starting the export; the finished archive is picked up in presentShare().
    const auto exportWith = [model](bool includeConfiguration) {
        if (model) {
            [[maybe_unused]] auto task = model->exportArchive(includeConfiguration);
        }
    };
    m_share = ReportToolbar::button(m_toolbar, QStringLiteral("Share"), QStringLiteral("square.and.arrow.up"));
    m_share->setObjectName(QStringLiteral("kelvra.reportDetail.share"));
    if (m_model->hasConfiguration()) {
        auto* menu = new QMenu(m_share);
        menu->setObjectName(QStringLiteral("kelvra.reportDetail.shareMenu"));
        QAction* plain = menu->addAction(KelvraIcons::icon(QStringLiteral("square.and.arrow.up")), KelvraBundleWords::standard(QStringLiteral("Share")));
        plain->setObjectName(QStringLiteral("kelvra.reportDetail.share.plain"));
        QObject::connect(plain, &QAction::triggered, this, [exportWith] { exportWith(false); });
        QAction* withConfiguration = menu->addAction(KelvraIcons::icon(QStringLiteral("square.and.arrow.up.on.square")),
            KelvraBundleWords::standard(QStringLiteral("Share With Configuration")));
        withConfiguration->setObjectName(QStringLiteral("kelvra.reportDetail.share.configuration"));
        QObject::connect(withConfiguration, &QAction::triggered, this, [exportWith] { exportWith(true); });
        m_share->setMenu(menu);
        // With an instant popup a press opens the menu instead of acting itself, so clicked is
        // connected only in the branch without a configuration.
        m_share->setPopupMode(QToolButton::InstantPopup);
    } else {
        QObject::connect(m_share, &QToolButton::clicked, this, [exportWith] { exportWith(false); });
    }
    m_picker = new SharingServicePicker(m_share);
    m_picker->setObjectName(QStringLiteral("kelvra.reportDetail.picker"));
    // Carries the picker's state back, so that closing it also ends the presentation in the model.
    // When presentShare() opens the picker, the value coming back is one the model already holds.
    QObject::connect(m_picker, &SharingServicePicker::isPresentedChanged, m_model, [model](bool presented) {
        if (model) {
            model->setSharePresented(presented);
        }
    });
    QObject::connect(m_picker, &SharingServicePicker::itemChanged, m_model, [model](const QUrl& item) {
        if (model) {
            model->setShareItemURL(item);
        }
    });

    m_delete = ReportToolbar::button(m_toolbar, QStringLiteral("Delete"), QStringLiteral("trash.fill"), true);
    m_delete->setObjectName(QStringLiteral("kelvra.reportDetail.delete"));
    // The press only starts the deletion. Leaving the page is a separate step, taken when the
    // model emits dismissRequested.
    QObject::connect(m_delete, &QToolButton::clicked, this, [model] {
        if (model) {
            [[maybe_unused]] auto task = model->deleteReport();
        }
    });
}

// shareChanged also arrives for changes that present nothing, such as the end of a share, so the
// flag and the URL are both checked. The picker is checked too, because it is first created when
// the toolbar has files to offer.
void ReportDetailView::presentShare()
{
    if (m_picker && m_model->sharePresented() && !m_model->shareItemURL().isEmpty()) {
        // The item is set before the picker is presented, so it opens with the archive already in
        // place.
        m_picker->setItem(m_model->shareItemURL());
        m_picker->setPresented(true);
    }
}

// The queued call has this page as its context, so Qt drops it if the page is destroyed before the
// call's turn comes.
void ReportDetailView::dismiss()
{
    // Later, not inside the model's signal: popping deletes this page and its model.
    QMetaObject::invokeMethod(this, [this] {
        if (NavigationStackCompat* stack = NavigationStackCompat::of(this); stack && stack->currentPage() == this) {
            stack->pop();
        } else {
            // Reached when the page is in no navigation stack, or is not the page on top; popping
            // would then fail to remove this page.
            close();
        }
    }, Qt::QueuedConnection);
}

} // namespace kelvra
