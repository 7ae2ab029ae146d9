/*
 * Builds the shared frame of the rule editors: a named body column, the Cancel and confirm buttons
 * and the probe field. Subclasses fill the column; confirm asks them whether the rule is
 * acceptable, has them deliver it, then closes the sheet.
 */
#include "ApplicationLibrary/settings/RuleEditSheet.h"

#include "ApplicationLibrary/settings/SettingsRows.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvra {

RuleEditSheet::RuleEditSheet(const QString& name, QWidget* parent)
    : QWidget(parent)
    , m_name(name)
    , m_body(new QWidget)
    , m_column(new QVBoxLayout(m_body))
{
    setObjectName(name);
    m_column->setContentsMargins(16, 0, 16, 16);
    m_column->setSpacing(6);
}

QString RuleEditSheet::childName(const char* child) const { return m_name + QLatin1Char('.') + QString::fromLatin1(child); }

QLineEdit* RuleEditSheet::probeField(const QString& url, std::function<void(const QString&)> edited)
{
    auto* probe = new QLineEdit(url);
    probe->setObjectName(childName("probeURL"));
    probe->setPlaceholderText(QStringLiteral("http://..."));
    probe->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    // textEdited reports the user's typing only, so text set from code does not call back.
    connect(probe, &QLineEdit::textEdited, this, std::move(edited));
    return probe;
}

QPushButton* RuleEditSheet::layOut(const QString& title, const QString& confirmText, const char* confirmName)
{
    QPushButton* cancel = sheetBarButton(QStringLiteral("Cancel"), childName("cancel"));
    QPushButton* confirmButton = sheetBarButton(confirmText, childName(confirmName));
    connect(cancel, &QPushButton::clicked, this, [this] { PlatformSheet::dismiss(this); });
    connect(confirmButton, &QPushButton::clicked, this, &RuleEditSheet::confirm);
    layOutSheet(this, title, m_body, cancel, confirmButton);
    return confirmButton;
}

void RuleEditSheet::clearRows(QVBoxLayout* rows)
{
    while (QLayoutItem* item = rows->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Deleted later, since the rebuild may have been started by a signal of a widget in
            // this very row. The layout item does not own the widget and goes separately.
            widget->deleteLater();
        }
        delete item;
    }
}

void RuleEditSheet::confirm()
{
    if (!isAcceptable()) {
        return;
    }
    // Delivered before the sheet closes, as closing a sheet opened by presentInSheet deletes it.
    deliver();
    PlatformSheet::dismiss(this);
}

} // namespace kelvra
