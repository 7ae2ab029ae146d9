#pragma once
// The application's own updates, one object for the whole run. This build checks nothing
// at start-up (updates come from the system's package manager); it only opens the product
// website on request.

#include <QCoroTask>
#include <QObject>
#include <QUrl>

namespace kelvra {

class UpdateManager : public QObject {
    Q_OBJECT

public:
    inline static const QString websiteKey = QStringLiteral("kelvra_website_url");

    explicit UpdateManager(QObject* parent = nullptr);

    // The product website: KELVRA_WEBSITE_URL, else the user default "kelvra_website_url",
    // else the built-in address. A value that is not an http or https address is ignored.
    static QUrl websiteURL();

    // Performs no check and changes nothing.
    QCoro::Task<void> checkOnStartup();
    // Opens websiteURL() in the user's browser.
    void openWebsite();
};

} // namespace kelvra
