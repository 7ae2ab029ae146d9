/*
 * Stacks two pages, the progress indicator and later the QR stream, under one minimum size that
 * fits the stream from the start.
 */
#include "ApplicationLibrary/dashboard/ProfileQRSShareView.h"

#include "ApplicationLibrary/dashboard/DashboardProgress.h"
#include "ApplicationLibrary/qr/QRSSheet.h"

#include <QStackedLayout>

namespace kelvra {

ProfileQRSShareView::ProfileQRSShareView(QWidget* parent) : QWidget(parent), m_stack(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("dashboard.qrsShare"));
    setMinimumSize(QRSSheet::minimumWidth, QRSSheet::minimumHeight);
    m_stack->addWidget(dashboardProgress());
}

void ProfileQRSShareView::showStream(const QString& name, const QByteArray& data)
{
    if (m_stream) {
        return;
    }
    m_stream = new QRSSheet(name, data);
    m_stack->addWidget(m_stream);
    // A stacked layout makes only its first widget current by itself, so without this the
    // indicator would stay in front.
    m_stack->setCurrentWidget(m_stream);
}

} // namespace kelvra
