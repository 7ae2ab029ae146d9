/*
 * Asks for a target path, then lets the document write itself there; save returns a failed write
 * as an exception pointer instead of throwing it. The path comes from the chooser held in
 * replacement, or from the desktop dialog while that chooser is empty.
 */
#include "ApplicationLibrary/dashboard/ProfileExporter.h"

#include "ApplicationLibrary/dashboard/DashboardWords.h"

#include <QDir>
#include <QFileDialog>

namespace kelvra::ProfileExporter {

namespace {

Chooser& replacement()
{
    // One chooser for the whole program: a replacement stays in force for later saves until
    // setChooser is called again.
    static Chooser chooser;
    return chooser;
}

std::optional<QString> askDesktop(QWidget* parent, const ProfileAnyExportDocument& document)
{
    QString selectedFilter = nameFilter(document);
    const QString path = QFileDialog::getSaveFileName(parent, QString(), QDir::home().filePath(document.defaultFileName),
        selectedFilter, &selectedFilter);
    // Qt reports a cancelled dialog as an empty path; save takes the missing value as no failure.
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

} // namespace

QString nameFilter(const ProfileAnyExportDocument& document)
{
    return document.contentType == ProfileAnyExportDocument::ContentType::json
        ? DashboardWords::standard(DashboardWords::jsonFile) + QStringLiteral(" (*.json)")
        : DashboardWords::standard(DashboardWords::profileFile) + QStringLiteral(" (*.bpf)");
}

std::exception_ptr save(QWidget* parent, const ProfileAnyExportDocument& document)
{
    const std::optional<QString> path = replacement() ? replacement()(parent, document) : askDesktop(parent, document);
    if (!path) {
        return nullptr;
    }
    try {
        document.write(*path);
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

void setChooser(Chooser chooser) { replacement() = std::move(chooser); }

} // namespace kelvra::ProfileExporter
