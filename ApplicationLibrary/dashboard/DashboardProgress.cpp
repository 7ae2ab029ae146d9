/*
 * Makes a box whose single grid cell holds the spinner, so the spinner stays centred however large
 * the box becomes. Its highlight colour is read from the palette once, when the box is made.
 */
#include "ApplicationLibrary/dashboard/DashboardProgress.h"

#include "ApplicationLibrary/foundation/KelvraActivitySpinner.h"

#include <QGridLayout>
#include <QPalette>
#include <QWidget>

namespace kelvra {

QWidget* dashboardProgress(QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("dashboard.progress"));
    auto* layout = new QGridLayout(box);
    auto* spinner = new KelvraActivitySpinner(box->palette().color(QPalette::Highlight), 20, QSize(28, 28));
    spinner->setObjectName(QStringLiteral("dashboard.progress.spinner"));
    layout->addWidget(spinner, 0, 0, Qt::AlignCenter);
    return box;
}

} // namespace kelvra
