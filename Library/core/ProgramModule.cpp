/*
 * Finds a module file near the running executable, loads it, and can later hand its unmodified
 * pages back to the kernel. load tries the paths from candidates in order and keeps the first
 * library that resolves every symbol. releaseCodePages looks the module up by file name among the
 * objects already loaded, so it has an effect only after loading.
 */
#include "Library/core/ProgramModule.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdint>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>
#include <memory>
#include <stdexcept>

namespace kelvra::ProgramModule {

QStringList candidates(const QString& fileName)
{
    const QString programFolder = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
    return { programFolder + QLatin1Char('/') + fileName,
        QFileInfo(programFolder + QStringLiteral("/" KELVRA_INSTALLED_MODULE_DIR "/") + fileName).absoluteFilePath() };
}

std::vector<QFunctionPointer> load(const QString& fileName, const std::vector<const char*>& symbols, QLibrary::LoadHints hints)
{
    const QStringList places = candidates(fileName);
    QStringList failures;
    for (const QString& path : places) {
        // A missing file adds no entry to `failures`, so an empty list after the loop means that
        // no candidate existed.
        if (!QFileInfo::exists(path)) {
            continue;
        }
        auto library = std::make_unique<QLibrary>(path);
        // The hints apply at loading, which the first resolve() triggers, so they have to be set
        // before it.
        library->setLoadHints(hints);
        std::vector<QFunctionPointer> resolved;
        for (const char* symbol : symbols) {
            resolved.push_back(library->resolve(symbol));
        }
        if (std::all_of(resolved.begin(), resolved.end(), [](QFunctionPointer address) { return address != nullptr; })) {
            library.release();
            return resolved;
        }
        failures.append(library->errorString());
    }
    if (failures.isEmpty()) {
        failures.append(fileName + QStringLiteral(" not found in ") + places.join(QStringLiteral(", ")));
    }
    throw std::runtime_error(failures.join(QLatin1Char('\n')).toStdString());
}

void releaseCodePages(const QString& fileName)
{
    struct Search {
        QByteArray name;
    } search { QFile::encodeName(fileName) };
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            const QByteArray& name = static_cast<Search*>(data)->name;
            // The added slash makes the whole file name match: "libx.so" does not pick
            // "/usr/lib/mylibx.so". Returning 0 moves on to the next object, 1 stops the search.
            if (!info->dlpi_name || !QByteArray(info->dlpi_name).endsWith('/' + name)) {
                return 0;
            }
            const long page = ::sysconf(_SC_PAGESIZE);
            // Pages made read-only after relocation hold written data: never let go.
            std::uintptr_t relroStart = 0;
            std::uintptr_t relroEnd = 0;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& header = info->dlpi_phdr[i];
                if (header.p_type == PT_GNU_RELRO) {
                    relroStart = info->dlpi_addr + header.p_vaddr;
                    relroEnd = relroStart + header.p_memsz;
                }
            }
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& header = info->dlpi_phdr[i];
                // Dropping pages of a private mapping discards changes made in memory, so writable
                // segments are left out.
                if (header.p_type != PT_LOAD || (header.p_flags & PF_W)) {
                    continue;
                }
                // Whole pages inside the segment, ahead of any written data in it.
                std::uintptr_t start = (info->dlpi_addr + header.p_vaddr + page - 1) / page * page;
                // The start is rounded up and the end down: with 4096-byte pages, 0x1100 to 0x5300
                // gives 0x2000 to 0x5000, so no page shared with a neighbouring segment is
                // touched.
                std::uintptr_t end = (info->dlpi_addr + header.p_vaddr + header.p_filesz) / page * page;
                // On an overlap the range ends at the page where the protected part begins; if
                // that is at or before `start`, nothing is released.
                if (relroEnd > relroStart && relroStart < end && relroEnd > start) {
                    end = std::min(end, relroStart / page * page);
                }
                if (end > start) {
                    ::madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
                }
            }
            return 1;
        },
        &search);
}

} // namespace kelvra::ProgramModule
