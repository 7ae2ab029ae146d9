/*
 * Lays out a report's dot, date and origin for one list row. Everything is decided in the
 * constructor and there are no setters, so a report that has since been read needs a new label.
 * The date text is a static method that the detail page's title uses too, which keeps the two
 * alike.
 */
#include "ApplicationLibrary/tools/ReportLabel.h"

#include "ApplicationLibrary/foundation/FormTextStyle.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "Library/storage/ReportArchive.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

namespace kelvra {

// Keeps its fixed size in both states, so the dates of read and unread rows start at the same
// position.
class ReportLabel::Dot : public QWidget {
public:
    Dot(bool filled, QWidget* parent) : QWidget(parent), m_filled(filled)
    {
        setObjectName(QStringLiteral("kelvra.report.dot"));
        setFixedSize(dotSize, dotSize);
        // The class is private to the label, so the state is repeated as a dynamic property that
        // can be read through a plain QWidget.
        setProperty("filled", filled);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_filled) {
            return; // read: the place stays, nothing is drawn
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Without this the default pen would add an outline around the dot.
        painter.setPen(Qt::NoPen);
        // The desktop's selection colour is its blue.
        painter.setBrush(palette().color(QPalette::Highlight));
        painter.drawEllipse(rect());
    }

private:
    bool m_filled;
};

QString ReportLabel::dateText(const QDateTime& date)
{
    // Converted first, so a date stored in UTC or another zone appears in this machine's time; the
    // format follows the application's default locale.
    return QLocale().toString(date.toLocalTime(), QLocale::ShortFormat);
}

// A missing origin and one that differs from the TV constant both count as local; the optional is
// tested before it is dereferenced.
ReportLabel::ReportLabel(const QDateTime& date, bool isRead, const std::optional<QString>& origin, QWidget* parent)
    : QWidget(parent)
    , m_isRead(isRead)
    , m_tvOrigin(origin && *origin == ReportArchive::tvOSDeviceOrigin)
{
    setObjectName(QStringLiteral("kelvra.report.label"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new Dot(!isRead, this), 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* dateLabel = new QLabel(dateText(date), this);
    dateLabel->setObjectName(QStringLiteral("kelvra.report.date"));
    dateLabel->setTextFormat(Qt::PlainText);
    QFont dateFont = dateLabel->font();
    dateFont.setWeight(isRead ? QFont::Normal : QFont::DemiBold);
    dateLabel->setFont(dateFont);
    FormTextStyle::alignLeading(dateLabel);
    column->addWidget(dateLabel);

    auto* originRow = new QHBoxLayout;
    originRow->setSpacing(4);
    // Starts from the date's font, which is semibold for an unread report, so the weight has to be
    // set back or the origin would turn bold with it.
    const QFont caption = [&] {
        QFont font = dateLabel->font();
        font.setWeight(QFont::Normal);
        font.setPixelSize(FormTextStyle::captionSize);
        return font;
    }();
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("kelvra.report.originIcon"));
    // Icon and text both depend on m_tvOrigin and so cannot disagree. The symbol's name is also
    // kept as a property, since the finished pixmap does not reveal it.
    const QString symbol = m_tvOrigin ? QStringLiteral("appletv.fill") : QStringLiteral("desktopcomputer");
    icon->setProperty("symbol", symbol);
    icon->setPixmap(KelvraIcons::tintedPixmap(symbol, FormTextStyle::secondary(palette()), QSize(12, 12), devicePixelRatioF()));
    originRow->addWidget(icon, 0, Qt::AlignVCenter);
    // "Apple TV" names a device, so it stays as it is in every language.
    auto* originLabel = new QLabel(m_tvOrigin ? QStringLiteral("Apple TV") : KelvraBundleWords::standard(QStringLiteral("Local")), this);
    originLabel->setObjectName(QStringLiteral("kelvra.report.origin"));
    originLabel->setTextFormat(Qt::PlainText);
    originLabel->setFont(caption);
    FormTextStyle::makeSecondary(originLabel);
    originRow->addWidget(originLabel, 0, Qt::AlignVCenter);
    // Takes up the spare width, so icon and text stay together at the leading edge.
    originRow->addStretch(1);
    column->addLayout(originRow);

    row->addLayout(column, 1);
}

} // namespace kelvra
