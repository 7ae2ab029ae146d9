/*
 * Builds one line of icon and word pairs from a profile preview. The constructor picks the word
 * colour, adds the type pair and, where it applies, the update time, each made by iconAndText;
 * typeSymbol and typeWord map the type to its icon name and its word. Texts, colours and the
 * relative time are worked out once, at construction, so a changed profile needs a new row.
 */
#include "ApplicationLibrary/dashboard/ProfileDetailsRow.h"

#include "ApplicationLibrary/dashboard/DashboardWords.h"
#include "ApplicationLibrary/foundation/FormTextStyle.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"
#include "ApplicationLibrary/foundation/RelativeDateFormat.h"

#include <QHBoxLayout>
#include <QLabel>

namespace kelvra {

namespace {

constexpr int kIconSize = 12;

// The pair has no parent yet, so palette and pixel ratio come from host, the row that will hold
// it. The text label is named after the pair: "dashboard.profile.type" gives
// "dashboard.profile.type.text".
QWidget* iconAndText(const QString& symbol, const QString& text, const QColor& wordColour, QWidget* host, const QString& name)
{
    auto* pair = new QWidget;
    pair->setObjectName(name);
    auto* layout = new QHBoxLayout(pair);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* icon = new QLabel;
    icon->setPixmap(KelvraIcons::tintedPixmap(symbol, FormTextStyle::secondary(host->palette()), QSize(kIconSize, kIconSize),
        host->devicePixelRatioF()));
    layout->addWidget(icon);
    auto* label = new QLabel(text);
    label->setObjectName(name + QStringLiteral(".text"));
    // Keeps Qt from reading a text with angle brackets as rich text.
    label->setTextFormat(Qt::PlainText);
    QFont caption = label->font();
    caption.setPixelSize(FormTextStyle::captionSize);
    label->setFont(caption);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, wordColour);
    label->setPalette(palette);
    layout->addWidget(label);
    return pair;
}

} // namespace

ProfileDetailsRow::ProfileDetailsRow(const ProfilePreview& profile, WordColour colour, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("dashboard.profile.details"));
    const QColor wordColour = colour == WordColour::primary ? palette().color(QPalette::WindowText) : FormTextStyle::secondary(palette());
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(iconAndText(typeSymbol(profile.type), DashboardWords::standard(typeWord(profile.type)), wordColour, this,
        QStringLiteral("dashboard.profile.type")));
    // Both conditions are needed: a local profile with a stored time shows none, and lastUpdated
    // is dereferenced only once it is known to be set.
    if (profile.type == ProfileType::remote && profile.lastUpdated) {
        layout->addWidget(iconAndText(QStringLiteral("clock.fill"), RelativeDateFormat::format(*profile.lastUpdated), wordColour, this,
            QStringLiteral("dashboard.profile.lastUpdated")));
    }
    layout->addStretch(1);
}

QString ProfileDetailsRow::typeSymbol(ProfileType type)
{
    switch (type) {
    case ProfileType::local:
        return QStringLiteral("doc.fill");
    case ProfileType::iCloud:
        return QStringLiteral("icloud.fill");
    case ProfileType::remote:
        return QStringLiteral("cloud.fill");
    }
    // Reached only by a value outside the enumerators; it is then shown as a local profile, as in
    // typeWord.
    return QStringLiteral("doc.fill");
}

QString ProfileDetailsRow::typeWord(ProfileType type)
{
    switch (type) {
    case ProfileType::local:
        return DashboardWords::local;
    case ProfileType::iCloud:
        return DashboardWords::folder;
    case ProfileType::remote:
        return DashboardWords::remote;
    }
    return DashboardWords::local;
}

} // namespace kelvra
