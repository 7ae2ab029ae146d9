#pragma once
// The label of one report row: a dot (blue while the report is unread, clear once read),
// the report's date (semibold while unread) and, in the caption size, where the report
// came from ("Local", or "Apple TV" for reports received from a TV device).

#include <QDateTime>
#include <QWidget>

#include <optional>

namespace kelvra {

class ReportLabel : public QWidget {
    Q_OBJECT

public:
    static constexpr int dotSize = 10;

    ReportLabel(const QDateTime& date, bool isRead, const std::optional<QString>& origin, QWidget* parent = nullptr);

    bool isRead() const { return m_isRead; }
    // Whether the origin reads as the TV device rather than this machine.
    bool showsTVOrigin() const { return m_tvOrigin; }

    // The date as the labels and titles of reports show it.
    static QString dateText(const QDateTime& date);

private:
    class Dot;

    bool m_isRead;
    bool m_tvOrigin;
};

} // namespace kelvra
