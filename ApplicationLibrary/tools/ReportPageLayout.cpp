/*
 * Builds the shared frame of a report page and hands back pointers to its parts, which the page's
 * widget tree owns.
 */
#include "ApplicationLibrary/tools/ReportPageLayout.h"

#include "ApplicationLibrary/foundation/GroupedForm.h"
#include "ApplicationLibrary/tools/ReportToolbar.h"

#include <QGridLayout>
#include <QProgressBar>
#include <QVBoxLayout>

namespace kelvra {

ReportPageLayout ReportPageLayout::make(QWidget* page, const QString& name)
{
    ReportPageLayout layout;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    layout.toolbar = ReportToolbar::make(page);
    column->addWidget(layout.toolbar);
    auto* body = new QWidget(page);
    layout.overlay = new QGridLayout(body);
    layout.overlay->setContentsMargins(0, 0, 0, 0);
    layout.form = groupedForm();
    layout.form->setObjectName(name + QStringLiteral(".form"));
    layout.overlay->addWidget(layout.form, 0, 0);
    layout.progress = new QProgressBar(body);
    layout.progress->setObjectName(name + QStringLiteral(".progress"));
    // An empty range puts the bar in Qt's busy state, for work whose length is not known.
    layout.progress->setRange(0, 0);
    layout.progress->setTextVisible(false);
    layout.progress->setFixedWidth(120);
    // It shares cell 0,0 with the form and became a child of the body later, so it is stacked on
    // top.
    layout.overlay->addWidget(layout.progress, 0, 0, Qt::AlignCenter);
    column->addWidget(body, 1);
    return layout;
}

} // namespace kelvra
