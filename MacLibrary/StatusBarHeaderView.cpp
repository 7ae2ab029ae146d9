#include "MacLibrary/StatusBarHeaderView.h"

#include "ApplicationLibrary/foundation/FormSwitch.h"
#include "ApplicationLibrary/foundation/KelvraActivitySpinner.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "MacLibrary/StatusBarViewModel.h"

#include <QHBoxLayout>
#include <QLabel>

namespace kelvra {

StatusBarHeaderView::StatusBarHeaderView(StatusBarViewModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_title(new QLabel(QStringLiteral("Kelvra"), this))
    , m_switch(new FormSwitch(this))
    , m_spinner(new KelvraActivitySpinner(palette().color(QPalette::WindowText), 14, FormSwitch::switchSize, this))
{
    setObjectName(QStringLiteral("kelvra.tray.header"));
    setFixedSize(rowSize);
    QFont bold = font();
    bold.setBold(true);
    bold.setPixelSize(13);
    m_title->setFont(bold);
    m_title->setTextFormat(Qt::PlainText);
    m_switch->setObjectName(QStringLiteral("kelvra.tray.switch"));
    m_switch->setAccessibleName(KelvraBundleWords::standard("Connect"));
    m_spinner->setObjectName(QStringLiteral("kelvra.tray.switchSpinner"));
    // Reached with the arrow keys, the row hands the keyboard to its switch (Space flips it).
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_switch);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    row->addWidget(m_title, 1, Qt::AlignVCenter);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    // The switch stays where the user put it until the tunnel's status moves it; a flip while
    // the last one runs is taken back.
    connect(m_switch, &FormSwitch::clicked, this, [this](bool on) {
        if (m_model.connectSwitch().busy) {
            m_switch->setChecked(!on);
            return;
        }
        m_model.toggleConnection(on);
    });
    connect(&m_model, &StatusBarViewModel::switchChanged, this, &StatusBarHeaderView::apply);
    connect(&m_model, &StatusBarViewModel::switchMoved, m_switch, &FormSwitch::setChecked);
    apply();
}

void StatusBarHeaderView::apply()
{
    const StatusBarViewModel::Switch state = m_model.connectSwitch();
    // No position while the profile loads: the spinner instead.
    const bool loading = !state.on.has_value();
    m_spinner->setVisible(loading);
    m_switch->setVisible(!loading);
    if (state.on) {
        m_switch->setChecked(*state.on);
    }
    // Kept enabled while its own flip runs, so the keyboard stays on it.
    m_switch->setEnabled(state.enabled || state.busy);
}

} // namespace kelvra
