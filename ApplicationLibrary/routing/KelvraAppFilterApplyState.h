#pragma once
// Whether the saved per-application rules are in force, as the editor's status panel tells
// it: one state, decided from the editor's draft, the saved rules' expected snapshot digest,
// the tunnel and the tunnel service's last filter report, with the summary line and the
// message of a reason code. Plain values and functions.

#include "Library/tunnel/KelvraAppFilterStatus.h"

#include <QColor>
#include <QObject>
#include <QString>

#include <optional>

namespace kelvra {

struct KelvraAppFilterApplyState {
    Q_GADGET

public:
    enum class Kind {
        editionUnsupported,
        unreadable,
        unsavedChanges,
        noRoutingChanges,
        savedForNextConnection,
        previousRulesActive,
        checking,
        applied,
        appliedWithLimits,
        notApplied,
    };
    Q_ENUM(Kind)

    // The digest the tunnel service should report for the saved rules.
    struct ExpectedDigest {
        // The snapshot could not be built.
        bool failed = false;
        // None when no saved rule changes routing (or the rules cannot be read).
        std::optional<QString> sha256;

        bool operator==(const ExpectedDigest&) const = default;
    };

    struct Inputs {
        bool unsavedChanges = false;
        bool systemExtension = true;
        bool unreadable = false;
        ExpectedDigest expected;
        // An installed profile whose tunnel is connected or reasserting.
        bool connected = false;
        std::optional<KelvraAppFilterStatus> report;
        bool statusChecked = false;
    };

    struct Summary {
        QString text;
        QColor color;

        bool operator==(const Summary&) const = default;
    };

    Kind kind = Kind::checking;
    // The reason code of notApplied.
    QString reason;

    // The first matching case decides.
    static KelvraAppFilterApplyState evaluate(const Inputs& inputs);
    // The summary line in the interface language, with its colour.
    Summary summary() const;
    // The message of a reason code; an unknown code is named in brackets after the generic
    // message.
    static QString message(const QString& reason);

    bool operator==(const KelvraAppFilterApplyState&) const = default;
};

} // namespace kelvra
