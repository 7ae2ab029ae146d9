#pragma once
// Registers the Manrope faces with the process's font database: the seven static faces
// first, the variable face only as a stand-in when a static face is missing. Missing or
// broken files are skipped without a report; the factory serves its fonts either way.

#include <QString>
#include <QStringList>

namespace kelvra {

class KelvraFontRegistration {
public:
    // Names of the static faces, in the order registration tries them; each is the file
    // "<root>/Fonts/<name>.ttf".
    static const QStringList& staticFaceNames();
    // The variable face: "<root>/Fonts/<name>.ttf", else "<root>/<name>.ttf".
    static QString variableFaceName();

    struct Result {
        int availableStaticFaces = 0;
        bool variableFaceRegistered = false;
        bool operator==(const Result&) const = default;
    };

    // Scans the candidate resource roots in order (a root listed twice is scanned once);
    // the first root that holds a face supplies it. `names`: the static faces to register;
    // the variable face stands in when one of them is missing.
    static Result registerFaces(const QStringList& roots, const QStringList& names = staticFaceNames());
    // The static faces the desktop's own fonts do not hold.
    static QStringList facesTheDesktopLacks();

    // The roots of the application: its compiled-in resources.
    static QStringList applicationRoots();

    // Runs `registerFaces(applicationRoots(), facesTheDesktopLacks())` once per process and
    // returns its result.
    static const Result& ensureRegistered();
};

} // namespace kelvra
