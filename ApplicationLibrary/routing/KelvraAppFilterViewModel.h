#pragma once
// The routing screen's state and flows, apart from its widgets: a draft copy of the stored
// routing policy that the user edits (mode, direct country, custom rules), the rule form
// (KelvraRoutingRuleForm),
// the download of a country's rule sets and Apply, which hands the draft to the region
// manager, through a restart of the running tunnel or through the operation coordinator.
// Nothing but the rule-set download writes stored state before Apply.
//
// The view calls appear() each time it is shown (the draft is reloaded from the store, so
// edits never applied are gone) and disappear() when it is hidden. The download and Apply
// run as tasks of their own that outlive the screen: they reach the model only through a
// QPointer, and a late success closes the screen only while that same showing lasts. Main
// thread.

#include "ApplicationLibrary/catalog/KelvraDirectCountry.h"
#include "ApplicationLibrary/catalog/KelvraRoutingPolicy.h"
#include "ApplicationLibrary/catalog/KelvraRoutingRule.h"
#include "ApplicationLibrary/routing/KelvraAppFilterEnvironment.h"
#include "ApplicationLibrary/routing/KelvraRoutingRuleForm.h"
#include "Library/storage/KelvraAppFilterPolicy.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace kelvra {

class KelvraAppFilterViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(kelvra::KelvraRoutingPolicy draft READ draft NOTIFY draftChanged)
    Q_PROPERTY(std::optional<QString> error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    Q_PROPERTY(bool updating READ updating NOTIFY updatingChanged)
    Q_PROPERTY(bool canApply READ canApply NOTIFY canApplyChanged)

public:
    // How Apply reaches the tunnel.
    enum class ApplyPath { restart, coordinator };
    Q_ENUM(ApplyPath)

    // The operation name of the coordinator path.
    static inline const QString operationName = QStringLiteral("operation");

    KelvraAppFilterViewModel(KelvraAppFilterEnvironment environment, std::function<void()> onBack, QObject* parent = nullptr);

    // The draft before the first showing: full VPN, schema 1, a new revision, nothing else.
    static KelvraRoutingPolicy makeDraftState();

    // ---- State ----

    const KelvraRoutingPolicy& draft() const { return m_draft; }
    // The custom-rule form.
    KelvraRoutingRuleForm& form() { return m_form; }
    const KelvraRoutingRuleForm& form() const { return m_form; }
    // The screen's one error text.
    const std::optional<QString>& error() const { return m_error; }
    // Apply runs.
    bool saving() const { return m_saving; }

    // ---- Derived ----

    // The routing store downloads rule sets, whoever started it.
    bool updating() const;
    // Whether the mode row for `mode` (and, in country-direct mode, `country`) is selected.
    bool isSelected(KelvraRoutingMode mode, std::optional<KelvraDirectCountry> country = std::nullopt) const;
    // The draft holds rule sets for its direct country.
    bool countryRulesReady() const { return m_draft.ruleSets().has_value(); }
    // Not saving, not downloading, and not country-direct without the country's rule sets.
    bool canApply() const;
    // The per-application exception summary for the filter store's policy now; absent when
    // no application rule goes direct or is blocked.
    std::optional<QString> exceptionSummary() const;
    // The path Apply takes with the tunnel as it is now.
    ApplyPath applyPath() const;

    // The summary for `policy`; `systemExtension` picks the text of builds whose tunnel
    // runs apart from the application.
    static std::optional<QString> exceptionSummary(const KelvraAppFilterPolicy& policy, bool systemExtension);
    // `translation` with the two counts put in positionally; `english` instead when the
    // translation does not carry exactly the markers %1 and %2 that the English text does.
    static QString withCounts(const QString& english, const QString& translation, int first, int second);

    // ---- Life of the view ----

    // The view is shown: the draft is reloaded and this showing begins.
    void appear();
    void disappear();
    bool shown() const { return m_shown; }

    // ---- Mode and country rules ----

    // Changes only the draft; without a country the direct country stays as it is.
    void selectMode(KelvraRoutingMode mode, std::optional<KelvraDirectCountry> country = std::nullopt);
    // Downloads the rule sets of the draft's direct country (cn when absent) in a task of
    // its own; on success the draft takes the store's recorded rule sets.
    void downloadCountryRules();

    // ---- Custom rules ----

    // Adds the form's rule, or puts it in the place of the edited one.
    void saveRule();
    void cancelEditing();
    void startEditing(const KelvraRoutingRule& rule);
    // Swaps the rule with its neighbour `offset` (-1 or +1) away; nothing at either end.
    void moveRule(const KelvraRoutingRule& rule, int offset);
    void requestDelete(const KelvraRoutingRule& rule);
    void confirmDelete();
    void cancelDelete();

    // ---- Apply ----

    // Applies a copy of the draft in a task of its own; closes the screen on success.
    void applyRouting();

Q_SIGNALS:
    void draftChanged();
    void errorChanged();
    void savingChanged();
    void updatingChanged();
    void canApplyChanged();

private:
    static QCoro::Task<void> runDownload(QPointer<KelvraAppFilterViewModel> self, KelvraDirectCountry country);
    static QCoro::Task<void> runApply(QPointer<KelvraAppFilterViewModel> self);

    void setDraft(KelvraRoutingPolicy draft);
    void setError(std::optional<QString> error);
    void setSaving(bool saving);
    void updateCanApply();
    qsizetype indexOf(const QUuid& id) const;
    // Closes the screen when `showing` is still the current one.
    void closeIfShowing(quint64 showing);

    KelvraAppFilterEnvironment m_environment;
    std::function<void()> m_onBack;

    KelvraRoutingPolicy m_draft;
    KelvraRoutingRuleForm m_form;
    std::optional<QString> m_error;
    bool m_saving = false;
    bool m_canApply = false;

    bool m_shown = false;
    // Counts the showings, so a task can tell whether the showing it began in still lasts.
    quint64 m_showing = 0;
};

} // namespace kelvra
