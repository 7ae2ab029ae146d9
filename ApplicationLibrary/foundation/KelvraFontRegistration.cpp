#include "ApplicationLibrary/foundation/KelvraFontRegistration.h"

#include "ApplicationLibrary/foundation/KelvraFoundationResources.h"

#include <QFile>
#include <QFontDatabase>
#include <QRawFont>
#include <QResource>

#include <optional>

namespace kelvra {

namespace {

QStringList withoutRepeats(const QStringList& roots)
{
    QStringList unique;
    for (const QString& root : roots) {
        if (!unique.contains(root)) {
            unique.append(root);
        }
    }
    return unique;
}

// A face stored uncompressed in the compiled-in resources is handed over where it lies: the
// font database keeps the bytes of every face for the process's life, and a copy of the
// seven faces would be almost a megabyte of the heap.
std::optional<QByteArray> readFirst(const QStringList& paths)
{
    for (const QString& path : paths) {
        const QResource resource(path);
        if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression && resource.data()) {
            return QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), qsizetype(resource.size()));
        }
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            return file.readAll();
        }
    }
    return std::nullopt;
}

// A face whose registration fails still counts when the database already holds a face of
// the same family and style (it was registered before).
bool alreadyRegistered(const QByteArray& bytes)
{
    const QRawFont raw(bytes, 16);
    if (!raw.isValid() || raw.familyName().isEmpty()) {
        return false;
    }
    return QFontDatabase::styles(raw.familyName()).contains(raw.styleName());
}

bool registerStaticFace(const QStringList& roots, const QString& name)
{
    QStringList paths;
    for (const QString& root : roots) {
        paths.append(root + QStringLiteral("/Fonts/") + name + QStringLiteral(".ttf"));
    }
    const std::optional<QByteArray> bytes = readFirst(paths);
    if (!bytes) {
        return false;
    }
    if (QFontDatabase::addApplicationFontFromData(*bytes) >= 0) {
        return true;
    }
    return alreadyRegistered(*bytes);
}

bool registerVariableFace(const QStringList& roots)
{
    const QString file = KelvraFontRegistration::variableFaceName() + QStringLiteral(".ttf");
    for (const QString& root : roots) {
        for (const QString& path : {root + QStringLiteral("/Fonts/") + file, root + QLatin1Char('/') + file}) {
            if (QFile::exists(path)) {
                if (QFontDatabase::addApplicationFont(path) >= 0) {
                    return true;
                }
                break;
            }
        }
    }
    return false;
}

} // namespace

const QStringList& KelvraFontRegistration::staticFaceNames()
{
    static const QStringList names = {
        QStringLiteral("ManropeExtraLight"), QStringLiteral("ManropeLight"), QStringLiteral("ManropeRegular"),
        QStringLiteral("ManropeMedium"), QStringLiteral("ManropeSemiBold"), QStringLiteral("ManropeBold"),
        QStringLiteral("ManropeExtraBold"),
    };
    return names;
}

QString KelvraFontRegistration::variableFaceName()
{
    return QStringLiteral("Manrope-VariableFont_wght");
}

KelvraFontRegistration::Result KelvraFontRegistration::registerFaces(const QStringList& roots, const QStringList& names)
{
    const QStringList candidates = withoutRepeats(roots);
    Result result;
    for (const QString& name : names) {
        if (registerStaticFace(candidates, name)) {
            ++result.availableStaticFaces;
        }
    }
    if (result.availableStaticFaces < names.size()) {
        result.variableFaceRegistered = registerVariableFace(candidates);
    }
    return result;
}

QStringList KelvraFontRegistration::facesTheDesktopLacks()
{
    const QString family = QStringLiteral("Manrope");
    const QStringList installed = QFontDatabase::styles(family);
    QStringList missing;
    for (const QString& name : staticFaceNames()) {
        if (!installed.contains(name.mid(family.size()))) {
            missing.append(name);
        }
    }
    return missing;
}

QStringList KelvraFontRegistration::applicationRoots()
{
    return {QStringLiteral(":")};
}

const KelvraFontRegistration::Result& KelvraFontRegistration::ensureRegistered()
{
    static const Result result = [] {
        KelvraFoundationResources::ensureLoaded();
        // A face the desktop has (fonts-manrope) is drawn from its file: registering the
        // bundled copy as well would only read a second copy into memory.
        return registerFaces(applicationRoots(), facesTheDesktopLacks());
    }();
    return result;
}

} // namespace kelvra
