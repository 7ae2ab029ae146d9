/*
 * Builds the report store's errors: each factory pairs a code with a readable text, and the
 * private constructor adds the domain.
 */
#include "Library/storage/ReportError.h"

namespace kelvra {

ReportError::ReportError(Code code, QString description)
    : DomainError(QStringLiteral("KelvraReports"), code, std::move(description))
{
}

ReportError ReportError::invalidID(const QString& id)
{
    return ReportError(invalidIdentifier, QStringLiteral("\"%1\" is not a report identifier.").arg(id));
}

ReportError ReportError::missingFolder(const QString& path)
{
    return ReportError(notAReport, QStringLiteral("The report folder %1 does not exist.").arg(path));
}

ReportError ReportError::cannotWrite(const QString& path, const QString& reason)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside the path stays plain
    // text.
    return ReportError(writeFailed, QStringLiteral("Cannot write the report %1: %2").arg(path, reason));
}

} // namespace kelvra
