/*
 * Keeps each text as one constant that is both the lookup key and the fallback shown when a table
 * has no entry. Plain texts go through localized, texts with values through format, which checks
 * the markers before fill places the values, and caught errors through describe. Nothing is
 * remembered between calls, so after a change of language a widget shows the new words only when
 * its owner asks for them again.
 */
#pragma once
// The English texts of the per-application rules editor, which are also the keys of its
// word tables (Localization/<language>.lproj/appfilter.json), and their lookup in the saved
// interface language. Texts with markers (%1, %2, …) are filled positionally by `format`,
// never by a printf-style formatter, so names and numbers are placed as they are.

#include <QString>
#include <QStringList>

#include <exception>

namespace kelvra {

// Rewording a constant changes its key: an entry under the old wording is no longer found, and
// English appears until the tables follow. When markers change, the argument lists of the callers
// have to change with them.
class KelvraAppFilterWords {
public:
    // Every member is static, so an object would hold nothing; trying to make one fails to
    // compile.
    KelvraAppFilterWords() = delete;

    // ---- Routing mode section ----
    static inline const QString routingMode = QStringLiteral("Routing mode: %1");
    // The compiler joins adjacent literals, so the key is the whole paragraph without a line
    // break. The space that ends the first piece belongs to the key; losing it would both join two
    // words and miss the table entry.
    static inline const QString modeExplanation = QStringLiteral(
        "Apps without their own rule follow this mode. A rule for an app also applies to its helper processes and to "
        "programs started from it, unless a program has its own rule.");
    // The curly quotation marks are part of the key; a table that writes straight ones is not
    // matched.
    static inline const QString directException =
        QStringLiteral("“Direct” is an exception from Full VPN: such apps reach the internet without VPN.");
    static inline const QString rulePriority =
        QStringLiteral("An app rule takes priority over country and custom destination rules for that app.");
    // A mode name that is to stand in the %1 of routingMode has to be localized first, as format
    // translates the sentence and not its arguments.
    static inline const QString fullVPN = QStringLiteral("Full VPN");
    static inline const QString customRules = QStringLiteral("Custom Rules");
    static inline const QString chinaDirect = QStringLiteral("China directly");
    static inline const QString russiaDirect = QStringLiteral("Russia directly");
    static inline const QString iranDirect = QStringLiteral("Iran directly");

    // ---- Confirmations ----
    static inline const QString deleteQuestion = QStringLiteral("Delete app rule?");
    // Titles the confirming button of the delete question. The cancelling button takes the shared
    // cancel text of KelvraStrings, not one from this table.
    static inline const QString deleteRule = QStringLiteral("Delete rule");
    // Unlike the delete question, this one has both answers here: discardChanges confirms and
    // keepEditing dismisses.
    static inline const QString discardQuestion = QStringLiteral("Discard unsaved changes?");
    static inline const QString discardChanges = QStringLiteral("Discard changes");
    static inline const QString keepEditing = QStringLiteral("Keep editing");

    // ---- Status panel: summaries ----
    static inline const QString editionUnsupported = QStringLiteral(
        "Not applied in this Kelvra version. App rules work only in Kelvra for Linux downloaded from the website (it "
        "includes the Kelvra tunnel service and helper). You can prepare rules now.");
    // A summary without the cause. unreadablePrefix is the text that leads in the actual load
    // error, and errorUnreadable is the wording for an attempt to save over such rules.
    static inline const QString unreadable = QStringLiteral(
        "Saved app rules cannot be read. Existing VPN rules have not been changed. Recover the saved rules before "
        "applying changes.");
    static inline const QString unsavedChanges = QStringLiteral("There are unsaved changes.");
    // Worded to hold also when rules exist but each of them follows the routing mode; noRules is
    // the text for an empty list.
    static inline const QString noRoutingChanges =
        QStringLiteral("No app rules change routing: all apps follow the routing mode.");
    // Close to savedNextConnection but a key of its own, so each needs its own table entry. The
    // same goes for previousRulesActive and savedKeepsPrevious.
    static inline const QString savedForNextConnection = QStringLiteral("Saved. The rules apply when the VPN connects.");
    static inline const QString previousRulesActive =
        QStringLiteral("Saved, but the VPN still uses the previous rules. Apply now or reconnect.");
    // The ellipsis is one character, not three dots, and is part of the key; setUp, addApp and
    // addProgram are written the same way.
    static inline const QString checking = QStringLiteral("Checking what the tunnel service uses…");
    static inline const QString applied =
        QStringLiteral("Applied: the tunnel service uses these rules for new connections.");
    static inline const QString appliedWithLimits = QStringLiteral(
        "Applied with limits: some connections could not be attributed to an app and were sent through VPN. App "
        "blocking cannot be guaranteed for these connections.");
    // Ends in a colon so that a reason can follow. The space between the two is not part of the
    // key and has to be added where they are joined.
    static inline const QString notApplied = QStringLiteral("Not applied:");

    // ---- Status panel: reasons ----
    static inline const QString reasonEdition = QStringLiteral("This Kelvra build cannot identify apps.");
    // Has no closing full stop, unlike the other reasons, and the tables have to spell the key the
    // same way.
    static inline const QString reasonInvalid = QStringLiteral("The app filter could not be prepared");
    static inline const QString reasonMismatch =
        QStringLiteral("The VPN profile and the saved rules do not match. Save again and reconnect.");
    static inline const QString reasonNotRunning = QStringLiteral("The VPN core is not running.");
    static inline const QString reasonNoReply = QStringLiteral("The tunnel service did not report its state.");
    static inline const QString reasonHelper = QStringLiteral("The Kelvra helper is not available or is outdated.");
    static inline const QString reasonSystem =
        QStringLiteral("The system did not allow the helper to identify connections.");
    static inline const QString reasonUnknown = QStringLiteral("The tunnel service could not confirm the rules.");

    // ---- Status panel: details and buttons ----
    static inline const QString counts =
        QStringLiteral("Connections checked: %1, matched a rule: %2, not attributed: %3");
    // This text and helperMissing describe the same effect but ask for different acts: here the
    // helper only waits for approval, there it has to be installed.
    static inline const QString helperApproval = QStringLiteral(
        "The Kelvra helper waits for approval in your desktop's settings. Without it app rules are not applied.");
    static inline const QString helperMissing =
        QStringLiteral("The Kelvra helper is not installed. Without it app rules are not applied.");
    static inline const QString setUp = QStringLiteral("Set up system components…");
    static inline const QString setUpNote = QStringLiteral(
        "Your system may ask you to approve the Kelvra tunnel service and helper. This does not connect the VPN.");
    static inline const QString applyNow = QStringLiteral("Apply now");

    // ---- System components and recovery ----
    static inline const QString moveToInstallFolder =
        QStringLiteral("Move Kelvra to its install folder before setting up system components.");
    // Setting up components and connecting are separate acts. This text, setUpRequested and
    // setUpNote each tell the user that the first does not bring about the second.
    static inline const QString restartRequired = QStringLiteral(
        "The system requires a restart to finish enabling the tunnel service. VPN has not been connected.");
    static inline const QString setUpRequested = QStringLiteral(
        "System component setup requested. Approve any pending requests in your desktop's settings. VPN has not been "
        "connected.");
    // The view adds one space and the load error after the colon; neither belongs to the key.
    static inline const QString unreadablePrefix = QStringLiteral("Saved app rules cannot be read:");
    // The brackets promise that the old file is kept, so this text and what the editor model's
    // startOver() does have to stay in step.
    static inline const QString startOver = QStringLiteral("Start over (keep a copy of the old file)");

    // ---- Saving ----
    static inline const QString save = QStringLiteral("Save");
    static inline const QString saveAndApply = QStringLiteral("Save and apply now");
    static inline const QString savedNotApplied = QStringLiteral("Saved. App rules are not applied in this Kelvra version.");
    static inline const QString savedKeepsPrevious =
        QStringLiteral("Saved. The VPN keeps the previous rules until you apply them or reconnect.");
    static inline const QString savedNextConnection = QStringLiteral("Saved. The rules apply on the next connection.");

    // ---- Adding ----
    static inline const QString addApp = QStringLiteral("Add app…");
    static inline const QString addProgram = QStringLiteral("Add program…");
    static inline const QString chooseApplication = QStringLiteral("Choose an application");
    // Only the words of the file dialog's filter. The view appends the *.desktop pattern itself,
    // which keeps the pattern out of the translations.
    static inline const QString applicationFiles = QStringLiteral("Application entries");
    // The hint about typing a path holds because the view opens Qt's own dialog, whose file name
    // field accepts one. A switch to native dialogs would make it untrue on some desktops.
    static inline const QString chooseProgram = QStringLiteral(
        "Choose a program file (for example /usr/bin/curl). You can type a path into the file name field.");
    static inline const QString applications = QStringLiteral("Applications");
    static inline const QString programs = QStringLiteral("Command-line programs");
    // An application of the inheritance in modeExplanation: curl started in a terminal app takes
    // the terminal's rule until curl has a rule of its own.
    static inline const QString terminalNote = QStringLiteral(
        "Programs started in GNOME Terminal, Konsole, Cursor or VS Code use the rule of that app unless they have "
        "their own rule.");
    static inline const QString notSet = QStringLiteral("Not set");
    // A name is placed untouched: with the argument "a%2" the result is "Rule for a%2", since fill
    // does not read its own output again.
    static inline const QString ruleFor = QStringLiteral("Rule for %1");

    // ---- Rules ----
    static inline const QString configuredRules = QStringLiteral("Configured rules");
    static inline const QString noRules = QStringLiteral("No app rules yet. All apps follow the routing mode.");
    static inline const QString kindApp = QStringLiteral("App");
    static inline const QString kindProgram = QStringLiteral("Program");
    // The three signature texts are fragments, in lower case and without a full stop, and their
    // translations have to read as fragments too.
    static inline const QString unsignedFile = QStringLiteral("unsigned: matched by path only");
    // Says who can write the file, not that the file carries a signature, in spite of the
    // constant's name.
    static inline const QString systemSigned = QStringLiteral("system file, writable only by root");
    static inline const QString teamSigned = QStringLiteral("signed, Team ID %1");
    static inline const QString alsoMatches = QStringLiteral("Also matches:");
    static inline const QString fileNotFound =
        QStringLiteral("File not found: the rule matches nothing until it is added again.");
    // Following the mode is a rule of its own, not the lack of one. If a parent app is set to
    // Direct, a program started from it without a rule goes direct too, while one with this rule
    // follows the routing mode.
    static inline const QString followNote = QStringLiteral("Stops a parent app's rule from being inherited.");
    // Limits what Block promises: a connection with no known owner goes through VPN, as
    // limitUnidentified says, and so is not blocked.
    static inline const QString blockNote = QStringLiteral("Blocked only when the connection can be attributed to this app.");
    // The short form of directException; a change to what Direct means has to reach both.
    static inline const QString directNote = QStringLiteral("Exception from Full VPN.");
    static inline const QString safariNote = QStringLiteral(
        "Safari's web traffic runs in a shared system service; it is matched only when the system reports Safari as "
        "responsible.");
    static inline const QString followRoutingMode = QStringLiteral("Follow routing mode");
    static inline const QString throughVPN = QStringLiteral("Through VPN");
    // The key is the bare word, so its one translation has to suit each place that shows it. The
    // country modes such as chinaDirect have keys of their own.
    static inline const QString direct = QStringLiteral("Direct");
    static inline const QString block = QStringLiteral("Block");

    // ---- Limitations ----
    static inline const QString limitations = QStringLiteral("Limitations");
    // Agrees with applied, which speaks of new connections only; the two must not come to promise
    // different things.
    static inline const QString limitNewConnections = QStringLiteral(
        "Changes apply to new connections. Open connections keep their route; applying may close them.");
    // In Full VPN a Direct app's connections leave outside the VPN while its intercepted name
    // lookups still go through it. A change to the DNS handling has to be followed here.
    static inline const QString limitDNS = QStringLiteral(
        "App rules do not change DNS policy. Full VPN resolves intercepted DNS through VPN, including for Direct apps. "
        "Country and Custom modes keep their shared DNS rules; DNS cannot be separated by app here.");
    static inline const QString limitSystemServices = QStringLiteral(
        "System services (background downloads, updates, cloud sync) cannot always be attributed to an app; they "
        "follow the routing mode.");
    // Not the same fallback as in limitSystemServices: a system service follows the routing mode,
    // but a connection without a known owner uses VPN while app rules are active, even where the
    // mode would send it direct.
    static inline const QString limitUnidentified = QStringLiteral(
        "Unidentified connections use VPN while app rules are active. App blocking cannot be guaranteed when the "
        "system cannot identify the owner.");
    static inline const QString limitOtherUsers = QStringLiteral(
        "Commands run with sudo or as another user do not inherit your app rules; they follow the routing mode.");
    // Inheritance depends on the parent having been seen: a program noticed only after its app has
    // quit can no longer be tied to that app's rule.
    static inline const QString limitChildren = QStringLiteral(
        "A program started from an app keeps that app's rule after the app quits only if Kelvra saw it while the app "
        "was running.");
    // Belongs with errorScript: the connections are those of the program that the shim starts, so
    // the rule has to name that program.
    static inline const QString limitShims = QStringLiteral(
        "Programs that start another file (pyenv, nvm, asdf shims) must be added by the real program path.");
    static inline const QString limitPing = QStringLiteral("Ping (ICMP) is not attributed to apps and follows the routing mode.");
    static inline const QString limitProtected = QStringLiteral("System services and Kelvra itself cannot have rules.");

    // ---- Errors of the catalog, the filter model and the helper, shown in the error line ----
    static inline const QString errorNotApplication = QStringLiteral("Choose an application (.desktop)");
    // The error texts are found by describe only if the thrown text equals the constant to the
    // letter. This one, errorNotApplication and errorNoProgram end without a full stop, the rest
    // of the group with one.
    static inline const QString errorNotExecutable = QStringLiteral("Choose an executable program file");
    static inline const QString errorNoProgram =
        QStringLiteral("This application's desktop entry names no program that can be found");
    // The connections of a Python script belong to the Python interpreter, so the rule has to be
    // for the interpreter. It then covers other scripts run by the same file as well.
    static inline const QString errorScript = QStringLiteral(
        "Choose the actual interpreter or executable, not a script. Linux attributes a script's connections to its "
        "interpreter.");
    static inline const QString errorProtected = QStringLiteral("Kelvra itself cannot have app rules.");
    static inline const QString errorUnreadable =
        QStringLiteral("Saved app rules cannot be read. Recover the saved rules before saving changes.");
    static inline const QString errorInvalidRule = QStringLiteral("This app rule is incomplete or invalid.");
    // Speaks of the build itself, where helperMissing speaks of a helper that is not installed.
    static inline const QString errorNoHelper = QStringLiteral(
        "This Kelvra build has no root helper, so applications behind connections cannot be identified.");

    // The text in the saved interface language, else the system's; the English text when a
    // table lacks it. Read afresh on every call.
    static QString localized(const QString& english);
    // `english` looked up and filled with `arguments` (%1 is the first); the English text is
    // used when the translation does not carry the same markers.
    static QString format(const QString& english, const QStringList& arguments);
    // The same with the translation given, for texts of other tables.
    static QString format(const QString& english, const QString& translation, const QStringList& arguments);
    // `text` with each marker %1…%9 replaced by its argument in one pass, so an argument that
    // itself holds a marker is placed as it is; markers without an argument stay.
    static QString fill(const QString& text, const QStringList& arguments);
    // The markers of a text, sorted ("%1", "%2", …).
    static QStringList markers(const QString& text);
    // A thrown error's text for the error line: known texts in the interface language, any
    // other as it came.
    static QString describe(std::exception_ptr error);

    // Every key, for the check that each language's table has them all.
    static QStringList texts();
};

} // namespace kelvra
