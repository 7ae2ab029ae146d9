/*
 * Lists the exit nodes of one endpoint and sends the picked one to the status view model.
 * rebuild() runs at construction, on a change of the search text and when the view model signals
 * new endpoints; it reads the endpoint afresh, filters its peers with candidates() and replaces
 * the whole form. A click goes through choose() to the ActionRun, whose finished signal leads to
 * chosen(), which closes the page. The page keeps no copy of the endpoint, so the checkmark
 * follows what the view model reports, not the last click.
 */
#include "ApplicationLibrary/tailscale/TailscaleExitNodePickerView.h"

#include "ApplicationLibrary/foundation/AccentPlainButton.h"
#include "ApplicationLibrary/foundation/ActionRun.h"
#include "ApplicationLibrary/foundation/FormSection.h"
#include "ApplicationLibrary/foundation/GroupedForm.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"
#include "ApplicationLibrary/foundation/NavigationStackCompat.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/tailscale/TailscaleRowParts.h"
#include "ApplicationLibrary/tailscale/TailscaleStatusViewModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace kelvra {
namespace {

// The content takes all the stretch, and a hidden mark takes no room in the layout, so an
// unchecked row leaves its full width to the content.
QWidget* withCheckmark(QWidget* content, bool checked)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content, 1);
    auto* mark = new QLabel;
    mark->setObjectName(QStringLiteral("kelvra.tailscale.exitNode.checkmark"));
    mark->setPixmap(KelvraIcons::tintedPixmap(QStringLiteral("checkmark"), row->palette().color(QPalette::Highlight), QSize(12, 12)));
    mark->setVisible(checked);
    layout->addWidget(mark);
    return row;
}

} // namespace

TailscaleExitNodePickerView::TailscaleExitNodePickerView(TailscaleStatusViewModel* model, QString endpointTag, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_endpointTag(std::move(endpointTag))
    , m_choice(new ActionRun(this))
    , m_search(new QLineEdit)
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("kelvra.tailscale.exitNodePicker"));
    setWindowTitle(KelvraBundleWords::standard(QStringLiteral("Exit Node")));
    m_layout->setContentsMargins(12, 8, 12, 0);
    m_search->setObjectName(QStringLiteral("kelvra.tailscale.exitNode.search"));
    m_search->setPlaceholderText(KelvraBundleWords::standard(QStringLiteral("Search")));
    m_search->setClearButtonEnabled(true);
    m_layout->addWidget(m_search);
    connect(m_search, &QLineEdit::textChanged, this, &TailscaleExitNodePickerView::rebuild);
    connect(m_model, &TailscaleStatusViewModel::endpointsChanged, this, &TailscaleExitNodePickerView::rebuild);
    connect(m_choice, &ActionRun::finished, this, &TailscaleExitNodePickerView::chosen);
    rebuild();
}

QList<TailscaleExitNodePickerView::Candidate> TailscaleExitNodePickerView::candidates(const std::optional<TailscaleEndpointData>& endpoint,
    const QString& search)
{
    QList<Candidate> list;
    if (!endpoint) {
        return list;
    }
    // Without self_ the own ID stays unset, and no peer is left out as being this device.
    const std::optional<QString> ownID = endpoint->self_ ? std::optional(endpoint->self_->stableID) : std::nullopt;
    for (const TailscaleUserGroupData& group : endpoint->userGroups) {
        for (const TailscalePeerData& peer : group.peers) {
            if (!peer.exitNodeOption || (ownID && peer.stableID == *ownID)) {
                continue;
            }
            // Either name may match, whatever the case: the search "NAS" keeps a peer with the
            // host name "nas-01" even if its display name is different.
            if (!search.isEmpty() && !TailscaleStatusRecords::displayName(peer).contains(search, Qt::CaseInsensitive)
                && !peer.hostName.contains(search, Qt::CaseInsensitive)) {
                continue;
            }
            list.append({ group, peer });
        }
    }
    return list;
}

void TailscaleExitNodePickerView::rebuild()
{
    const auto endpoint = m_model->endpoint(m_endpointTag);
    // Unset both when the endpoint is gone and when it uses no exit node; in both cases "Disabled"
    // gets the checkmark.
    const std::optional<QString> current = endpoint && endpoint->exitNode ? std::optional(endpoint->exitNode->stableID) : std::nullopt;
    auto* form = new GroupedForm;
    form->setObjectName(QStringLiteral("kelvra.tailscale.exitNode.list"));
    QList<QWidget*> rows;
    QLabel* disabledText = TailscaleRowParts::plainLabel(KelvraBundleWords::standard("Disabled"));
    // Added outside the filtered loop, so it stays reachable whatever the search says. It passes
    // an empty ID as the choice of no exit node.
    auto* disabled = new AccentPlainButton(withCheckmark(disabledText, !current), [this] { choose(QString()); });
    disabled->setObjectName(QStringLiteral("kelvra.tailscale.exitNode.disabled"));
    rows.append(disabled);
    for (const Candidate& candidate : candidates(endpoint, m_search->text())) {
        // The click handler outlives the candidate of this loop, so it captures its own copy of
        // the ID.
        const QString stableID = candidate.peer.stableID;
        auto* row = new AccentPlainButton(withCheckmark(TailscaleRowParts::deviceLabel(candidate.peer, {}), current == stableID),
            [this, stableID] { choose(stableID); });
        row->setObjectName(QStringLiteral("kelvra.tailscale.exitNode.candidate"));
        row->setProperty("stableID", stableID);
        rows.append(row);
    }
    form->add(headerSection(QString(), rows));
    // Deleting the old form also takes it out of the layout; on the first build m_list is null and
    // nothing happens. The search field lies outside the form, so it keeps its text and focus
    // while the rows change.
    delete m_list;
    m_list = form;
    m_layout->addWidget(form, 1);
}

void TailscaleExitNodePickerView::choose(const QString& stableID)
{
    // The guarded pointer turns null if the view model is destroyed, and the tag and ID are
    // copies, so the action reads nothing from this page.
    m_choice->start([model = QPointer<TailscaleStatusViewModel>(m_model), tag = m_endpointTag, stableID] {
        return whileAlive(model, &TailscaleStatusViewModel::setExitNode, tag, stableID);
    });
}

void TailscaleExitNodePickerView::chosen()
{
    // Pops only while this page is on top: if the user has already gone back or opened another
    // page, a late finish must not close the wrong one.
    if (auto* stack = NavigationStackCompat::of(this); stack && stack->currentPage() == this) {
        stack->pop();
    }
}

} // namespace kelvra
