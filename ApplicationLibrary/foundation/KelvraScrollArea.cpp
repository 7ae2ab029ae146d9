/*
 * Sets up a scroll area that lets the background through and joins the Tab order only when there
 * is something to scroll. The constructor does all the work; afterwards a scroll bar signal keeps
 * the focus policy current.
 */
#include "ApplicationLibrary/foundation/KelvraScrollArea.h"

#include "ApplicationLibrary/foundation/KelvraFocusRing.h"
#include "ApplicationLibrary/foundation/KelvraHitAreaButtonStyle.h"

#include <QScrollBar>

namespace kelvra {

namespace {

// The indicator is textPrimary at low opacity on a clear track.
const char* const indicatorStyle = R"(
QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }
QScrollBar::handle:vertical { background: rgba(241, 245, 249, 0.30); border-radius: 3px; min-height: 36px; margin: 1px; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; background: none; }
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }
)";

} // namespace

KelvraScrollArea::KelvraScrollArea(QWidget* content, QWidget* parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setStyleSheet(QString::fromLatin1(indicatorStyle));
    // The content must not be null, because it is used again right after this call.
    setWidget(content);
    // setWidget turns the content's own fill on; the screen's background must show.
    content->setAutoFillBackground(false);
    new KelvraFocusRing(*this, KelvraHitAreaButtonStyle::rectangle().shape);
    setFocusPolicy(Qt::NoFocus);
    // The maximum is the content height beyond the view: 900 pixels in a 600-pixel view gives 300
    // and a Tab stop, while fitting content gives 0 and none.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this,
        [this](int, int maximum) { setFocusPolicy(maximum > 0 ? Qt::TabFocus : Qt::NoFocus); });
}

} // namespace kelvra
