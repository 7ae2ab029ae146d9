/*
 * Packs the regular files below a folder into a ZIP and puts it at the destination by a rename.
 * Control runs from ZovavuCreateZipArchive, which picks the temporary path, into writeArchive,
 * which lists the files and lets addEntry register a source for each. Registering reads no
 * contents: they flow through EntrySource::callback while zip_close writes the archive. Inside,
 * failures travel as exceptions; the public function turns them into a returned error after
 * removing the temporary file.
 */
#include "Library/engine/ZovavuZipArchive.h"

#include "Library/core/Error.h"
#include "Library/core/RegularFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace kelvra {
namespace {

ZovavuError archiveError(const QString& message)
{
    return ZovavuError(ZovavuError::archiveFailed, message);
}

// An entry's bytes, read when libzip writes the archive. The file is opened then, through
// RegularFiles, so a link swapped in after listing is refused rather than followed.
struct EntrySource {
    QString root;
    RegularFiles::Entry entry;
    // -1 while no file is open. CLOSE resets it so that FREE does not close the same descriptor
    // twice.
    int fd = -1;
    // The last failure, kept until libzip fetches it with ZIP_SOURCE_ERROR after a command
    // returned -1.
    zip_error_t error {};

    // libzip drives one entry through this: OPEN, READ until it returns 0, then CLOSE. FREE comes
    // last and deletes the state, so nothing may use the state after it.
    static zip_int64_t callback(void* userdata, void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        auto* self = static_cast<EntrySource*>(userdata);
        switch (command) {
        case ZIP_SOURCE_OPEN:
            self->fd = RegularFiles::openForReading(self->root, self->entry.relativePath);
            if (self->fd < 0) {
                zip_error_set(&self->error, ZIP_ER_OPEN, errno);
                return -1;
            }
            return 0;
        case ZIP_SOURCE_READ: {
            // A short read is passed on as it is, and 0 tells libzip that the entry ends. Only an
            // interrupted read is tried again.
            for (;;) {
                const ssize_t got = ::read(self->fd, data, length);
                if (got >= 0) {
                    return got;
                }
                if (errno != EINTR) {
                    zip_error_set(&self->error, ZIP_ER_READ, errno);
                    return -1;
                }
            }
        }
        case ZIP_SOURCE_CLOSE:
            if (self->fd >= 0) {
                ::close(self->fd);
                self->fd = -1;
            }
            return 0;
        case ZIP_SOURCE_STAT: {
            // The size is left unknown: libzip counts what it reads, so a file that changed
            // since listing is archived as it is then, never cut short or padded.
            auto* stat = static_cast<zip_stat_t*>(data);
            zip_stat_init(stat);
            stat->mtime = time_t(self->entry.modified);
            // libzip looks only at fields whose bit is set here; without it the time would be
            // ignored.
            stat->valid |= ZIP_STAT_MTIME;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&self->error, data, length);
        case ZIP_SOURCE_FREE:
            // Closes a file that is still open when libzip drops the source without a CLOSE.
            if (self->fd >= 0) {
                ::close(self->fd);
            }
            zip_error_fini(&self->error);
            delete self;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            // No seek command is listed, so libzip treats the source as one to be read from front
            // to back. The -1 ends the argument list.
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            zip_error_set(&self->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }
};

QString libzipMessage(zip_t* archive)
{
    return QString::fromUtf8(zip_strerror(archive));
}

// Registers one file. The state is ours until zip_source_function succeeds, then the source's, and
// after zip_file_add the source is the archive's, which is why each failure below frees something
// different.
void addEntry(zip_t* archive, const QString& root, const RegularFiles::Entry& entry)
{
    auto* state = new EntrySource { root, entry };
    zip_error_init(&state->error);
    zip_source_t* source = zip_source_function(archive, &EntrySource::callback, state);
    if (!source) {
        zip_error_fini(&state->error);
        delete state;
        throw archiveError(QStringLiteral("Cannot add %1 to the archive: %2").arg(entry.relativePath, libzipMessage(archive)));
    }
    const QByteArray name = entry.relativePath.toUtf8();
    const zip_int64_t index = zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // Freeing the source also deletes the state, through ZIP_SOURCE_FREE; deleting it here as
        // well would free it twice.
        zip_source_free(source);
        throw archiveError(QStringLiteral("Cannot add %1 to the archive: %2").arg(entry.relativePath, libzipMessage(archive)));
    }
    // The archive owns the source by now, so a failure only throws and writeArchive's zip_discard
    // frees it. Level 0 means the default level.
    if (zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 0) != 0) {
        throw archiveError(QStringLiteral("Cannot compress %1: %2").arg(entry.relativePath, libzipMessage(archive)));
    }
}

// For "/tmp/report.zip" and the random number 255 this gives
// "/tmp/.report.zip.00000000000000ff.partial". Staying in the destination's folder lets the later
// rename replace it in one step.
QString temporaryPathFor(const QString& destination)
{
    const QFileInfo info(destination);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName()
        + QStringLiteral(".%1.partial").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
}

void writeArchive(const QString& sourcePath, const QString& temporaryPath)
{
    // Listed before the archive is opened, so a listing that throws leaves nothing to discard.
    const QList<RegularFiles::Entry> entries = RegularFiles::list(sourcePath);
    int openError = 0;
    // ZIP_EXCL makes an existing file an error instead of opening it as an archive to change.
    zip_t* archive = zip_open(QFile::encodeName(temporaryPath).constData(), ZIP_CREATE | ZIP_EXCL, &openError);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, openError);
        const QString message = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw archiveError(QStringLiteral("Cannot create the archive %1: %2").arg(temporaryPath, message));
    }
    try {
        for (const RegularFiles::Entry& entry : entries) {
            addEntry(archive, sourcePath, entry);
        }
    } catch (...) {
        // Drops the archive with the sources added so far and writes nothing; the error then goes
        // on unchanged.
        zip_discard(archive);
        throw;
    }
    if (entries.isEmpty()) {
        // libzip writes no file for an archive without entries; an empty archive is still
        // an archive of an empty report.
        zip_discard(archive);
        // Only the first four bytes are given; the language sets the other 18 to zero.
        static const char emptyArchive[22] = { 'P', 'K', 5, 6 };
        QFile file(temporaryPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(emptyArchive, sizeof emptyArchive) != sizeof emptyArchive) {
            throw archiveError(QStringLiteral("Cannot write the archive %1: %2").arg(temporaryPath, file.errorString()));
        }
        return;
    }
    // The files are opened, read and compressed here, so a file that vanished since the listing
    // fails this call. A failed close leaves the archive open, and its message must be copied
    // before the discard frees it.
    if (zip_close(archive) != 0) {
        const QString message = libzipMessage(archive);
        zip_discard(archive);
        throw archiveError(QStringLiteral("Cannot write the archive %1: %2").arg(temporaryPath, message));
    }
}

} // namespace

// The final rename is the only step that touches the destination, so each earlier failure leaves
// its content alone.
std::optional<ZovavuError> ZovavuCreateZipArchive(const QString& sourcePath, const QString& destinationPath)
{
    const QString temporaryPath = temporaryPathFor(destinationPath);
    try {
        writeArchive(sourcePath, temporaryPath);
    } catch (const ZovavuError& error) {
        QFile::remove(temporaryPath);
        return error;
    } catch (const std::exception& error) {
        // Errors of other types are wrapped, so the caller sees archiveFailed for them too.
        QFile::remove(temporaryPath);
        return archiveError(describeError(error));
    }
    // libzip creates the file with the process's default mode; a report holds the
    // configuration with its credentials, so the archive is its owner's alone.
    if (::chmod(QFile::encodeName(temporaryPath).constData(), S_IRUSR | S_IWUSR) != 0
        || std::rename(QFile::encodeName(temporaryPath).constData(), QFile::encodeName(destinationPath).constData()) != 0) {
        // Saved first, because removing the file can change errno.
        const int error = errno;
        QFile::remove(temporaryPath);
        return archiveError(QStringLiteral("Cannot move the archive to %1: %2")
                                .arg(destinationPath, QString::fromLocal8Bit(std::strerror(error))));
    }
    return std::nullopt;
}

} // namespace kelvra
