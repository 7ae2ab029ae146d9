/*
 * Turns a profile's name and URL into an import link and shows it as one code.
 */
#include "ApplicationLibrary/qr/QRCodeContentView.h"

#include "ApplicationLibrary/qr/QRCodeView.h"
#include "Library/engine/ZovavuRemoteProfileImportLink.h"

#include <QVBoxLayout>

namespace kelvra {

QRCodeContentView::QRCodeContentView(QString profileName, QString remoteURL, QWidget* parent)
    : QWidget(parent)
    , m_code(new QRCodeView(ZovavuBuildRemoteProfileImportLink(profileName, remoteURL)))
{
    place(this, m_code);
}

void QRCodeContentView::place(QWidget* content, QRCodeView* code)
{
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addStretch(1);
    // The stretch of 100 against 1 and 1 gives the code nearly all spare height.
    layout->addWidget(code, 100);
    layout->addStretch(1);
}

} // namespace kelvra
