/*
 * Lays out two labels with a stretch between them, which takes up the spare width and so drives
 * the value to the far edge. Only the value label is kept as a member, since setValue and value
 * work directly on its text and no second copy exists.
 */
#include "ApplicationLibrary/dashboard/DashboardCardLine.h"

#include "ApplicationLibrary/foundation/FormTextStyle.h"

#include <QHBoxLayout>
#include <QLabel>

namespace kelvra {

DashboardCardLine::DashboardCardLine(const QString& label, const QString& value, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* name = new QLabel(label);
    name->setObjectName(QStringLiteral("dashboard.line.label"));
    name->setTextFormat(Qt::PlainText);
    name->setFont(FormTextStyle::subheadline());
    FormTextStyle::makeSecondary(name);
    m_value = new QLabel(value);
    m_value->setObjectName(QStringLiteral("dashboard.line.value"));
    // Values are shown literally, even when they contain markup characters.
    m_value->setTextFormat(Qt::PlainText);
    m_value->setFont(FormTextStyle::subheadline());
    row->addWidget(name);
    row->addStretch(1);
    row->addWidget(m_value);
}

void DashboardCardLine::setValue(const QString& value) { m_value->setText(value); }

QString DashboardCardLine::value() const { return m_value->text(); }

} // namespace kelvra
