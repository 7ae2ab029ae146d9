/*
 * Turns an English key into the text shown to the user: it is looked up in the word tables, then
 * its markers are filled with arguments. A translation is used for filling only after its sorted
 * markers have been compared with those of the English text. A thrown error goes through the same
 * lookup once describeError has made a text of it. Nothing is kept between calls, so they may come
 * in any order.
 */
#include "ApplicationLibrary/routing/KelvraAppFilterWords.h"

#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "Library/core/Error.h"

#include <algorithm>

namespace kelvra {

QString KelvraAppFilterWords::localized(const QString& english) { return KelvraBundleWords::localized(english); }

QString KelvraAppFilterWords::format(const QString& english, const QStringList& arguments)
{
    // Only the sentence is looked up. The arguments go in afterwards as they are, so one that
    // needs translating has to be localized by the caller.
    return format(english, localized(english), arguments);
}

QString KelvraAppFilterWords::format(const QString& english, const QString& translation, const QStringList& arguments)
{
    // A translation that lost or added a marker would show a raw "%2" or drop a value.
    return fill(markers(translation) == markers(english) ? translation : english, arguments);
}

QString KelvraAppFilterWords::fill(const QString& text, const QStringList& arguments)
{
    QString result;
    // An estimate only: the result grows past it when the arguments are longer than their markers.
    result.reserve(text.size());
    for (qsizetype index = 0; index < text.size(); ++index) {
        const QChar character = text.at(index);
        // A percent sign at the very end has nothing after it to read and is copied like any other
        // character.
        if (character == QLatin1Char('%') && index + 1 < text.size()) {
            // digitValue gives -1 for a character that is no digit, so "%%" and "% " fail the
            // range test. Just one digit is read: "%12" is the marker %1 followed by a plain 2.
            const int number = text.at(index + 1).digitValue();
            // With two arguments, %2 takes arguments.at(1), while %0 and %3 are out of range and
            // stay in the text.
            if (number >= 1 && number <= arguments.size()) {
                result += arguments.at(number - 1);
                // Steps onto the digit, which the loop's own increment then passes; without this
                // the digit would appear after the argument.
                ++index;
                continue;
            }
        }
        result += character;
    }
    return result;
}

QStringList KelvraAppFilterWords::markers(const QString& text)
{
    QStringList found;
    for (qsizetype index = 0; index + 1 < text.size(); ++index) {
        // digitValue also accepts digits of other scripts, but the marker is kept as written. A
        // translation with an Arabic-Indic one after the percent sign therefore does not equal
        // "%1", and format falls back to English.
        if (text.at(index) == QLatin1Char('%') && text.at(index + 1).digitValue() >= 1) {
            found.append(text.mid(index, 2));
            ++index;
        }
    }
    // Languages order words differently: a text with %2 before %1 and one with %1 before %2 both
    // give %1, %2 here and compare equal. Repeats are kept, so using %1 twice instead of once
    // counts as a difference.
    std::sort(found.begin(), found.end());
    return found;
}

// The whole error text is the key, so a text with a changing part, such as a path, finds no entry.
QString KelvraAppFilterWords::describe(std::exception_ptr error) { return localized(describeError(std::move(error))); }

QStringList KelvraAppFilterWords::texts()
{
    // The list is kept by hand: a constant added to the class has to be added here too, or a check
    // based on this list does not notice that a table lacks it.
    return {
        routingMode, modeExplanation, directException, rulePriority, fullVPN, customRules, chinaDirect, russiaDirect,
        iranDirect,
        deleteQuestion, deleteRule, discardQuestion, discardChanges, keepEditing,
        editionUnsupported, unreadable, unsavedChanges, noRoutingChanges, savedForNextConnection, previousRulesActive,
        checking, applied, appliedWithLimits, notApplied,
        reasonEdition, reasonInvalid, reasonMismatch, reasonNotRunning, reasonNoReply, reasonHelper, reasonSystem,
        reasonUnknown,
        counts, helperApproval, helperMissing, setUp, setUpNote, applyNow,
        moveToInstallFolder, restartRequired, setUpRequested, unreadablePrefix, startOver,
        save, saveAndApply, savedNotApplied, savedKeepsPrevious, savedNextConnection,
        addApp, addProgram, chooseApplication, applicationFiles, chooseProgram, applications, programs, terminalNote,
        notSet, ruleFor,
        configuredRules, noRules, kindApp, kindProgram, unsignedFile, systemSigned, teamSigned, alsoMatches,
        fileNotFound, followNote, blockNote, directNote, safariNote, followRoutingMode, throughVPN, direct, block,
        limitations, limitNewConnections, limitDNS, limitSystemServices, limitUnidentified, limitOtherUsers,
        limitChildren, limitShims, limitPing, limitProtected,
        errorNotApplication, errorNotExecutable, errorNoProgram, errorScript, errorProtected, errorUnreadable,
        errorInvalidRule, errorNoHelper,
    };
}

} // namespace kelvra
