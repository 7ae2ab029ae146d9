#include "ApplicationLibrary/foundation/KelvraSizedSheet.h"

#include "ApplicationLibrary/foundation/background/KelvraAppBackground.h"

#include <QResizeEvent>

namespace kelvra {

KelvraSizedSheet::KelvraSizedSheet(QWidget* content, QWidget* parent)
    : QDialog(parent)
    , m_content(content)
{
    setWindowModality(Qt::WindowModal);
    setFixedSize(sheetSize);
    // No control has the focus until Tab gives it one: Return and Space then press nothing
    // unseen, and the first Tab shows where the focus went.
    setFocus();
    // Below content shorter than the sheet the product's background shows, never the
    // dialog's light default.
    KelvraAppBackground::attach(this);
    if (m_content) {
        m_content->setParent(this);
        m_content->show();
    }
    placeContent();
}

KelvraSizedSheet* KelvraSizedSheet::present(QWidget* content, QWidget* parent)
{
    auto* sheet = new KelvraSizedSheet(content, parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    return sheet;
}

void KelvraSizedSheet::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    placeContent();
}

void KelvraSizedSheet::placeContent()
{
    if (!m_content) {
        return;
    }
    QRect frame = rect();
    if (!(m_content->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag)) {
        const int wanted = m_content->hasHeightForWidth() ? m_content->heightForWidth(frame.width())
                                                          : m_content->sizeHint().height();
        frame.setHeight(qBound(m_content->minimumHeight(), wanted, frame.height()));
    }
    m_content->setGeometry(frame);
}

} // namespace kelvra
