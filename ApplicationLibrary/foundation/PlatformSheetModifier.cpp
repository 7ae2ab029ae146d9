/*
 * Opens one modal sheet at a time for a host widget and turns a close by the owner or by the user
 * into the same sequence. Both end in QDialog::finished and so in finished(), which updates the
 * state if needed, runs the callback and emits dismissed. PlatformSheetModifier adds a boolean
 * that opens and closes the sheet.
 */
#include "ApplicationLibrary/foundation/PlatformSheetModifier.h"

namespace kelvra {

PlatformSheetPresenter::PlatformSheetPresenter(QWidget* host, PlatformSheetSize size, std::function<void()> onDismiss)
    : QObject(host)
    , m_host(host)
    , m_size(size)
    , m_onDismiss(std::move(onDismiss))
{
}

PlatformSheetPresenter::~PlatformSheetPresenter()
{
    // The host is the sheet's parent too and may have deleted it already, which m_sheet then shows
    // as null. Disconnecting first keeps the deletion from running finished().
    if (m_sheet) {
        m_sheet->disconnect(this);
        delete m_sheet;
    }
}

void PlatformSheetPresenter::openSheet(QWidget* content)
{
    if (m_sheet) {
        closeSheet();
    }
    auto* sheet = new PlatformSheet(content, m_size, m_host);
    m_sheet = sheet;
    connect(sheet, &QDialog::finished, this, [this, sheet] { finished(sheet); });
    sheet->open();
}

void PlatformSheetPresenter::closeSheet()
{
    if (!m_sheet) {
        return;
    }
    m_ownerClosing = true;
    m_sheet->reject();
    m_ownerClosing = false;
}

void PlatformSheetPresenter::finished(PlatformSheet* sheet)
{
    // QDialog reports each end once; a sheet that is no longer ours has been handled.
    if (sheet != m_sheet) {
        return;
    }
    // Cleared before the callbacks, so one that opens a new sheet does not first close this one.
    m_sheet = nullptr;
    sheet->disconnect(this);
    // The sheet is still emitting its signal here, so it cannot be deleted at once.
    sheet->deleteLater();
    // The owner may delete this presenter from either callback: each runs from a copy, and
    // nothing here touches the presenter after it is gone.
    const QPointer<PlatformSheetPresenter> self(this);
    const std::function<void()> onDismiss = m_onDismiss;
    if (!m_ownerClosing) {
        sheetClosedByItself();
    }
    if (onDismiss) {
        onDismiss();
    }
    if (self) {
        Q_EMIT dismissed();
    }
}

PlatformSheetModifier::PlatformSheetModifier(QWidget* host, PlatformSheetSize size, std::function<void()> onDismiss,
                                             std::function<QWidget*()> content)
    : PlatformSheetPresenter(host, size, std::move(onDismiss))
    , m_content(std::move(content))
{
}

void PlatformSheetModifier::setPresented(bool presented)
{
    if (m_isPresented == presented) {
        return;
    }
    m_isPresented = presented;
    Q_EMIT isPresentedChanged(presented);
    if (presented) {
        // Without a builder the sheet gets null content, which its navigation stack replaces by an
        // empty page.
        openSheet(m_content ? m_content() : nullptr);
    } else {
        closeSheet();
    }
}

void PlatformSheetModifier::sheetClosedByItself()
{
    if (m_isPresented) {
        m_isPresented = false;
        Q_EMIT isPresentedChanged(false);
    }
}

PlatformSheetModifier* platformSheet(QWidget* host, PlatformSheetSize size, std::function<void()> onDismiss,
                                     std::function<QWidget*()> content)
{
    return new PlatformSheetModifier(host, size, std::move(onDismiss), std::move(content));
}

} // namespace kelvra
