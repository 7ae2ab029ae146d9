/*
 * Builds the sponsors page: a plea for support followed by up to two links, each in a section of
 * its own. The addresses are read once, while the page is constructed, and a link whose address is
 * empty or refused by toURL is left out. A click passes the address to the opener given to the
 * constructor.
 */
#include "ApplicationLibrary/settings/SponsorsView.h"

#include "ApplicationLibrary/foundation/AccentPlainButton.h"
#include "ApplicationLibrary/foundation/FormSection.h"
#include "ApplicationLibrary/foundation/GroupedForm.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/settings/SettingsAddresses.h"

#include <QDesktopServices>
#include <QLabel>
#include <QVBoxLayout>

namespace kelvra {
namespace {

void addLink(GroupedForm* form, const QString& title, const QString& address, const QString& name, const SponsorsView::OpenURL& open)
{
    const QUrl url = SettingsAddresses::toURL(address);
    if (url.isEmpty()) {
        return;
    }
    // The opener and the address are captured by value, because both references end before the
    // button can be clicked.
    auto* button = new AccentPlainButton(KelvraBundleWords::standard(title), [open, url] { open(url); });
    button->setObjectName(name);
    auto* section = new FormSection;
    section->addRow(button);
    form->add(section);
}

} // namespace

SponsorsView::SponsorsView(OpenURL openURL, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("kelvra.settings.sponsors"));
    setWindowTitle(KelvraBundleWords::standard(QStringLiteral("Sponsors")));
    // The fallback has to be in place before the links are added, since each button copies the
    // opener as it is then.
    if (!openURL) {
        openURL = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    GroupedForm* form = groupedForm();
    form->setObjectName(QStringLiteral("kelvra.settings.sponsors.form"));
    auto* plea = new QLabel;
    plea->setObjectName(QStringLiteral("kelvra.settings.sponsors.text"));
    // The plea marks its bold text with "**", which would show as asterisks in plain text.
    plea->setTextFormat(Qt::MarkdownText);
    plea->setWordWrap(true);
    // AlignLeading follows the layout direction, so the text starts at the right in right-to-left
    // languages.
    plea->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    plea->setText(KelvraBundleWords::standard(QString::fromUtf8("**If I\u2019ve defended your modern life, please consider sponsoring me.**")));
    auto* section = new FormSection;
    section->addRow(plea);
    form->add(section);
    addLink(form, QStringLiteral("GitHub Sponsors (recommended)"), SettingsAddresses::sponsor(), QStringLiteral("kelvra.settings.sponsors.github"), openURL);
    addLink(form, QStringLiteral("Other methods"), SettingsAddresses::sponsorOther(), QStringLiteral("kelvra.settings.sponsors.other"), openURL);
    layout->addWidget(form);
}

} // namespace kelvra
