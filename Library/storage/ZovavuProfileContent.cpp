/*
 * Packs a profile into one block of bytes, reads such a block back, and stores what was read as a
 * new profile. A stored profile goes out through of() and encode(). Bytes come in through
 * fromFile() or from(), which check size, magic, version, stream and record in that order, so each
 * step can rely on the ones before it. A successful from() says nothing yet about whether the
 * engine accepts the configuration: that is checked in importProfile(), before it writes the
 * content file or creates the record.
 */
#include "Library/storage/ZovavuProfileContent.h"

#include "Library/core/BlockingIO.h"
#include "Library/core/RegularFiles.h"
#include "Library/engine/ZovavuCheckConfig.h"
#include "Library/storage/ProfileContentError.h"
#include "Library/storage/ProfileManager.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstring>

#include <zlib.h>

namespace kelvra {
namespace {

const QByteArray kMagic = QByteArrayLiteral("KVPF");

// Gives the word written into the file. typeOf() compares against the same word, so changing one
// here makes files written with the old word unreadable.
QString typeName(ProfileType type)
{
    switch (type) {
    case ProfileType::local:
        return QStringLiteral("local");
    case ProfileType::iCloud:
        return QStringLiteral("icloud");
    case ProfileType::remote:
        return QStringLiteral("remote");
    }
    return QStringLiteral("local");
}

// Searches by running typeName() over the listed types, so both directions use one spelling. The
// match is exact: "icloud" is found, "iCloud" is not, and from() then refuses the record. A new
// type must join this list as well as the switch.
std::optional<ProfileType> typeOf(const QString& name)
{
    for (const ProfileType type : { ProfileType::local, ProfileType::iCloud, ProfileType::remote }) {
        if (typeName(type) == name) {
            return type;
        }
    }
    return std::nullopt;
}

QByteArray deflate(const QByteArray& bytes)
{
    // compress2 reads the available room from `size` and leaves the used length there. The buffer
    // therefore starts at the worst case and is cut afterwards; without the cut, uninitialised
    // bytes would follow the stream and inflateLimited() would refuse them as trailing.
    uLongf size = compressBound(uLong(bytes.size()));
    QByteArray packed(qsizetype(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(bytes.constData()), uLong(bytes.size()),
            Z_BEST_COMPRESSION)
        != Z_OK) {
        throw ProfileContentError::corruptData(QStringLiteral("it cannot be packed"));
    }
    packed.truncate(qsizetype(size));
    return packed;
}

// Inflates in steps, so a stream that claims or unpacks to more than the limit is stopped
// when it gets there, never sized up front.
QByteArray inflateLimited(QByteArrayView packed)
{
    z_stream stream {};
    if (inflateInit(&stream) != Z_OK) {
        throw ProfileContentError::corruptData(QStringLiteral("it cannot be unpacked"));
    }
    // zlib's pointer is not const, but inflate only reads through it. The length fits uInt because
    // from() has already refused more than maximumSize bytes.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = uInt(packed.size());
    QByteArray result;
    char buffer[64 * 1024];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) {
            // Leaving the scope does not free zlib's state, so each throw from here on calls
            // inflateEnd first.
            inflateEnd(&stream);
            throw ProfileContentError::corruptData(QStringLiteral("the packed record is broken"));
        }
        const qsizetype produced = qsizetype(sizeof buffer - stream.avail_out);
        // Tested before the append, so the result never grows past the limit: 256 full buffers of
        // 64 KiB make exactly 16 MiB and pass, one byte more is refused.
        if (result.size() + produced > ZovavuProfileContent::maximumSize) {
            inflateEnd(&stream);
            throw ProfileContentError::overLimit(ZovavuProfileContent::maximumSize);
        }
        result.append(buffer, produced);
        // With no input left and nothing produced, another round would get no further. A filled
        // buffer is different: zlib may still hold output although the input is used up, so the
        // loop goes on.
        if (status == Z_OK && stream.avail_in == 0 && produced == 0) {
            inflateEnd(&stream);
            throw ProfileContentError::corruptData(QStringLiteral("the packed record ends too early"));
        }
    }
    // inflate stops at the end of its own stream and leaves the rest counted in avail_in, so a
    // single byte added to a file shows up here as 1.
    const bool trailing = stream.avail_in != 0;
    inflateEnd(&stream);
    if (trailing) {
        throw ProfileContentError::corruptData(QStringLiteral("bytes follow the packed record"));
    }
    return result;
}

QString text(const QJsonObject& record, const char* key)
{
    // A missing key reads as an undefined value, which is not a string either, so both cases end
    // in the throw. toString() alone would turn them into an empty text.
    const QJsonValue value = record.value(QLatin1String(key));
    if (!value.isString()) {
        throw ProfileContentError::record(QStringLiteral("\"%1\" is missing or not a text").arg(QLatin1String(key)));
    }
    return value.toString();
}

} // namespace

ZovavuProfileContent ZovavuProfileContent::of(const Profile& profile)
{
    ZovavuProfileContent content;
    content.name = profile.name;
    content.type = profile.type;
    content.remoteURL = profile.remoteURL;
    content.autoUpdate = profile.autoUpdate;
    content.autoUpdateInterval = profile.autoUpdateInterval;
    content.lastUpdated = profile.lastUpdated;
    content.config = profile.read();
    return content;
}

QByteArray ZovavuProfileContent::encode() const
{
    QJsonObject record {
        { QStringLiteral("name"), name },
        { QStringLiteral("type"), typeName(type) },
        { QStringLiteral("autoUpdate"), autoUpdate },
        { QStringLiteral("autoUpdateInterval"), autoUpdateInterval },
        { QStringLiteral("content"), config },
    };
    // Absent values are left out, not written as null: from() looks for the key and then demands a
    // text, so a null would be refused.
    if (remoteURL) {
        record.insert(QStringLiteral("remoteURL"), *remoteURL);
    }
    if (lastUpdated) {
        record.insert(QStringLiteral("lastUpdated"), lastUpdated->toUTC().toString(Qt::ISODateWithMs));
    }
    return kMagic + char(formatVersion) + deflate(QJsonDocument(record).toJson(QJsonDocument::Compact));
}

ZovavuProfileContent ZovavuProfileContent::from(const QByteArray& bytes)
{
    if (bytes.size() > maximumSize) {
        throw ProfileContentError::overLimit(maximumSize);
    }
    // The magic fills bytes 0 to 3 and the version is byte 4, so five bytes must exist before the
    // version is read; the stream starts at offset 5.
    if (bytes.size() < kMagic.size() + 1 || !bytes.startsWith(kMagic)) {
        throw ProfileContentError::notProfile();
    }
    const auto version = quint8(bytes[kMagic.size()]);
    if (version != formatVersion) {
        throw ProfileContentError::version(version);
    }
    QJsonParseError parseError {};
    const QJsonDocument document = QJsonDocument::fromJson(inflateLimited(QByteArrayView(bytes).sliced(kMagic.size() + 1)), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        throw ProfileContentError::record(QStringLiteral("it is not a JSON object"));
    }
    const QJsonObject record = document.object();
    ZovavuProfileContent content;
    content.name = text(record, "name");
    content.config = text(record, "content");
    const auto type = typeOf(text(record, "type"));
    if (!type) {
        throw ProfileContentError::record(QStringLiteral("the type is unknown"));
    }
    content.type = *type;
    if (record.contains(QLatin1String("remoteURL"))) {
        content.remoteURL = text(record, "remoteURL");
    }
    // Only this direction is an error. A URL in a local record is accepted here and dropped by
    // importProfile().
    if (content.type == ProfileType::remote && !content.remoteURL) {
        throw ProfileContentError::record(QStringLiteral("a remote profile has no URL"));
    }
    content.autoUpdate = record.value(QLatin1String("autoUpdate")).toBool();
    const double interval = record.value(QLatin1String("autoUpdateInterval")).toDouble();
    // JSON numbers arrive as doubles. The range is tested first because converting a double that
    // does not fit qint32 is undefined; the last test then refuses fractions. So 60 passes, while
    // -1, 1.5 and 2147483648 are refused.
    if (interval < 0 || interval > std::numeric_limits<qint32>::max() || interval != qint32(interval)) {
        throw ProfileContentError::record(QStringLiteral("the update interval is not a number of minutes"));
    }
    content.autoUpdateInterval = qint32(interval);
    if (record.contains(QLatin1String("lastUpdated"))) {
        const QDateTime date = QDateTime::fromString(text(record, "lastUpdated"), Qt::ISODateWithMs);
        if (!date.isValid()) {
            throw ProfileContentError::record(QStringLiteral("the date of the last update is not a date"));
        }
        content.lastUpdated = date;
    }
    // A blank is a name (the new-profile form takes one too); only none is refused.
    if (content.name.isEmpty()) {
        throw ProfileContentError::record(QStringLiteral("the name is empty"));
    }
    return content;
}

ZovavuProfileContent ZovavuProfileContent::fromFile(const QString& path)
{
    // The path comes from outside: a pipe put there must not hold a worker thread.
    QFile file;
    if (!RegularFiles::openRegularFile(file, path)) {
        // errno is read right after the failed open, before another call can change it.
        if (errno == EINVAL) {
            throw ProfileContentError::notProfile();
        }
        throw ProfileContentError::corruptData(QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (file.size() > maximumSize) {
        throw ProfileContentError::overLimit(maximumSize);
    }
    // The file may grow after its size was checked. Asking for one byte more than the limit lets
    // from() notice that and refuse it, where a read of exactly the limit would hand over a cut
    // record.
    return from(file.read(maximumSize + 1));
}

QCoro::Task<Profile> ZovavuProfileContent::importProfile() const
{
    // Copied before the first co_await, since the object this was called on may be gone when the
    // worker runs. The lambda holds its own copy too.
    const ZovavuProfileContent content = *this;
    co_return co_await BlockingIO::run([content] {
        if (const auto error = ZovavuCheckConfig(content.config)) {
            throw *error;
        }
        Profile profile;
        profile.id = ProfileManager::blocking::nextID();
        profile.name = ProfileManager::blocking::uniqueName(content.name);
        // The file goes with this machine's profiles: an iCloud profile arrives as a local one.
        profile.type = content.type == ProfileType::remote ? ProfileType::remote : ProfileType::local;
        profile.remoteURL = profile.type == ProfileType::remote ? content.remoteURL : std::nullopt;
        profile.autoUpdate = profile.type == ProfileType::remote && content.autoUpdate;
        profile.autoUpdateInterval = content.autoUpdateInterval;
        profile.lastUpdated = content.lastUpdated;
        // The path is built from the id, so nextID() has to come first. The content is written
        // before create(), so no record is made for content that could not be stored.
        profile.path = Profile::ownContentPath(*profile.id);
        profile.write(content.config);
        try {
            return ProfileManager::blocking::create(profile);
        } catch (...) {
            QFile::remove(profile.contentPath());
            throw;
        }
    });
}

} // namespace kelvra
