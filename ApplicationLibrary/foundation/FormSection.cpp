#include "ApplicationLibrary/foundation/FormSection.h"

#include "ApplicationLibrary/localization/KelvraBundleWords.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kelvra {

namespace {

constexpr int boxRadius = 8;
constexpr int rowInset = 10;
constexpr int rowGap = 12;

} // namespace

// The rounded box behind the rows; it draws the separators between rows itself so a row
// can be added or removed without separator widgets to keep in step.
class FormSection::Box : public QWidget {
public:
    explicit Box(QWidget* parent)
        : QWidget(parent)
    {
    }

    QList<QWidget*> rows;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor border = palette().color(QPalette::WindowText);
        border.setAlphaF(0.12F);
        painter.setPen(QPen(border, 1));
        painter.setBrush(palette().color(QPalette::Base));
        painter.drawRoundedRect(frame, boxRadius, boxRadius);
        painter.setRenderHint(QPainter::Antialiasing, false);
        for (qsizetype i = 1; i < rows.size(); ++i) {
            if (!rows.at(i)->isVisible()) {
                continue;
            }
            const int y = rows.at(i)->geometry().top() - rowGap / 2;
            painter.drawLine(rowInset, y, width() - rowInset, y);
        }
    }
};

FormSection::FormSection(const QString& header, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    if (!header.isEmpty()) {
        m_header = new QLabel(header, this);
        m_header->setTextFormat(Qt::PlainText);
        m_header->setWordWrap(true);
        m_header->setObjectName(QStringLiteral("kelvra.form.sectionHeader"));
        QFont font = m_header->font();
        font.setWeight(QFont::DemiBold);
        m_header->setFont(font);
        m_header->setContentsMargins(rowInset, 0, rowInset, 0);
        layout->addWidget(m_header);
    }
    m_box = new Box(this);
    m_rowLayout = new QVBoxLayout(m_box);
    m_rowLayout->setContentsMargins(rowInset, rowGap / 2, rowInset, rowGap / 2);
    m_rowLayout->setSpacing(rowGap);
    layout->addWidget(m_box);
}

void FormSection::addRow(QWidget* row)
{
    m_rowLayout->addWidget(row);
    m_rows.append(row);
    m_box->rows = m_rows;
    connect(row, &QObject::destroyed, this, [this, row] {
        m_rows.removeAll(row);
        m_box->rows = m_rows;
        m_box->update();
    });
}

FormSection* headerSection(const QString& title, const QList<QWidget*>& rows)
{
    auto* section = new FormSection(KelvraBundleWords::standard(title));
    for (QWidget* row : rows) {
        section->addRow(row);
    }
    return section;
}

FormSection* headerSection(const QString& title, QWidget* content)
{
    return headerSection(title, QList<QWidget*> {content});
}

} // namespace kelvra
