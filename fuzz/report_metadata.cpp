// The metadata file of a crash or memory report, written by whatever crashed and read by the
// report list and the report's metadata page: any bytes give the page pairs with a value
// each (or nothing), and the list still shows the report with a date and an origin that is
// either absent or a text. The list reads only JSON objects, so only those go through the
// (slow) file and folder round; the page reads every input.

#include "ApplicationLibrary/foundation/MetadataFormView.h"
#include "Library/storage/ReportArchive.h"
#include "Library/storage/ReportManager.h"
#include "fuzz/FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

using namespace kelvra;

namespace {

// One report folder, rewritten with every input.
QString reportFolder()
{
    static const QString folder = [] {
        const QString directory = ReportArchive::reportDirectory(ReportType::crash, fuzz::home());
        const QString path = directory + QStringLiteral("/fuzzed-report");
        QDir().mkpath(path);
        return path;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes = fuzz::bytes(data, size);
    if (const auto entries = MetadataFormView::parseMetadataEntries(bytes)) {
        KELVRA_FUZZ_REQUIRE(qsizetype(entries->size()) * 5 <= bytes.size(), fuzz::shown(bytes.toByteArray()));
        for (const MetadataEntry& entry : *entries) {
            KELVRA_FUZZ_REQUIRE(!entry.value.isEmpty(), fuzz::shown(bytes.toByteArray()));
        }
    }

    if (!QJsonDocument::fromJson(bytes.toByteArray()).isObject()) {
        return 0;
    }
    const QString path = reportFolder() + QLatin1Char('/') + ReportArchive::metadataFileName;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes.data(), bytes.size()) != bytes.size()) {
        fuzz::fail("the metadata file is written", path);
    }
    file.close();
    const QList<EngineReport> reports = ReportManager::scan(ReportType::crash, QFileInfo(reportFolder()).absolutePath());
    KELVRA_FUZZ_REQUIRE(reports.size() == 1 && reports[0].id == QLatin1String("fuzzed-report"), fuzz::shown(bytes.toByteArray()));
    KELVRA_FUZZ_REQUIRE(reports[0].date.isValid(), fuzz::shown(bytes.toByteArray()));
    KELVRA_FUZZ_REQUIRE(!reports[0].origin || !reports[0].origin->isEmpty(), fuzz::shown(bytes.toByteArray()));
    return 0;
}
