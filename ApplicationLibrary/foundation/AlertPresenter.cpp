#include "ApplicationLibrary/foundation/AlertPresenter.h"

#include "ApplicationLibrary/localization/KelvraBundleWords.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

namespace kelvra {
namespace {

constexpr int kMessageWidth = 320;
// The longest run of a message without a place to break that it shows whole.
constexpr int kLongestRun = 80;

// A run with no place to break (a name, an address) can be far wider than a screen, and the
// box grows with it: such a run keeps its start and end around an ellipsis.
QString withBreakableRuns(QString message)
{
    static const QRegularExpression run(QStringLiteral("\\S{%1,}").arg(kLongestRun + 1));
    for (QRegularExpressionMatch match = run.match(message); match.hasMatch(); match = run.match(message, match.capturedStart() + kLongestRun)) {
        const QString whole = match.captured();
        const int kept = (kLongestRun - 1) / 2;
        message.replace(match.capturedStart(), whole.size(), whole.left(kept) + QChar(0x2026) + whole.right(kept));
    }
    return message;
}

QMessageBox::ButtonRole roleOf(AlertState::ButtonState::Role role)
{
    switch (role) {
    case AlertState::ButtonState::Role::cancel:
        return QMessageBox::RejectRole;
    case AlertState::ButtonState::Role::destructive:
        return QMessageBox::DestructiveRole;
    case AlertState::ButtonState::Role::none:
        break;
    }
    return QMessageBox::AcceptRole;
}

// Button labels are fixed words of the caller, never user data, but "&" would still turn
// the next letter into a mnemonic.
QString buttonText(const QString& english)
{
    return KelvraBundleWords::standard(english).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

AlertPresenter::AlertPresenter(QWidget* host, Reader read, Clearer clear)
    : QObject(host), m_host(host), m_read(std::move(read)), m_clear(std::move(clear))
{
}

QMessageBox* AlertPresenter::box() const { return m_box; }

void AlertPresenter::update()
{
    std::optional<AlertState> alert = m_read ? m_read() : std::nullopt;
    if (!alert) {
        m_shown.reset();
        if (QMessageBox* box = m_box) {
            m_box = nullptr;
            box->close();
            box->deleteLater();
        }
        return;
    }
    if (!m_box) {
        if (!m_host) {
            return;
        }
        auto* box = new QMessageBox(m_host->window());
        box->setObjectName(QStringLiteral("alert"));
        box->setIcon(QMessageBox::Warning);
        box->setWindowModality(Qt::WindowModal);
        box->setTextFormat(Qt::PlainText);
        connect(box, &QMessageBox::buttonClicked, this, &AlertPresenter::finish);
        // Closing the box with Escape or the window's close button counts as the cancel
        // button (QMessageBox picks it), so a closed box never stays half-done.
        connect(box, &QMessageBox::finished, this, [this, box] {
            if (m_box == box) {
                finish(box->clickedButton());
            }
        });
        m_box = box;
    }
    m_shown = std::move(alert);
    fill(*m_shown);
    if (!m_box->isVisible()) {
        m_box->open();
    }
}

void AlertPresenter::fill(const AlertState& alert)
{
    QMessageBox* box = m_box;
    box->setWindowTitle(KelvraBundleWords::standard(alert.title));
    box->setText(KelvraBundleWords::standard(alert.title));
    box->setInformativeText(withBreakableRuns(alert.message));
    // QMessageBox gives its informative label automatic text format; messages carry error
    // descriptions and other outside text, which must never be read as markup.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        label->setTextFormat(Qt::PlainText);
        // Left alone, the box wraps a sentence into a narrow column.
        label->setMinimumWidth(kMessageWidth);
    }
    for (QAbstractButton* button : box->buttons()) {
        box->removeButton(button);
        button->deleteLater();
    }
    const auto add = [box](const AlertState::ButtonState& state, const char* name) {
        QPushButton* button = box->addButton(buttonText(state.label), roleOf(state.role));
        button->setObjectName(QLatin1String(name));
        return button;
    };
    if (!alert.primaryButton && !alert.secondaryButton) {
        QPushButton* ok = box->addButton(buttonText(QStringLiteral("Ok")), QMessageBox::AcceptRole);
        ok->setObjectName(QStringLiteral("alert.ok"));
        box->setDefaultButton(ok);
        box->setEscapeButton(ok);
        return;
    }
    QPushButton* primary = alert.primaryButton ? add(*alert.primaryButton, "alert.primary") : nullptr;
    QPushButton* secondary = alert.secondaryButton ? add(*alert.secondaryButton, "alert.secondary") : nullptr;
    if (primary) {
        box->setDefaultButton(primary);
    }
    QPushButton* cancel = secondary ? secondary : primary;
    if (alert.primaryButton && alert.primaryButton->role == AlertState::ButtonState::Role::cancel) {
        cancel = primary;
    }
    box->setEscapeButton(cancel);
}

void AlertPresenter::finish(QAbstractButton* clicked)
{
    QMessageBox* box = m_box;
    if (!box || !m_shown) {
        return;
    }
    const AlertState shown = *m_shown;
    const QString name = clicked ? clicked->objectName() : QString();
    m_box = nullptr;
    m_shown.reset();
    box->hide();
    box->deleteLater();
    // Cleared before any action runs, so an action that reports a new failure keeps it.
    if (m_clear) {
        m_clear();
    }
    if (name == QLatin1String("alert.primary") && shown.primaryButton && shown.primaryButton->action) {
        shown.primaryButton->action();
    } else if (name == QLatin1String("alert.secondary") && shown.secondaryButton && shown.secondaryButton->action) {
        shown.secondaryButton->action();
    }
    if (shown.dismiss) {
        shown.dismiss();
    }
}

} // namespace kelvra
