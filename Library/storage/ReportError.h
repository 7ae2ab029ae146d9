#pragma once
// The errors of the report store and its archives (domain "KelvraReports").

#include "Library/core/DomainError.h"

namespace kelvra {

class ReportError : public DomainError {
public:
    enum Code {
        invalidIdentifier = 1, // a report id that is not one plain file name
        notAReport = 2,        // the report's folder is missing or is not a folder
        writeFailed = 3,       // a report could not be written
    };

    static ReportError invalidID(const QString& id);
    static ReportError missingFolder(const QString& path);
    static ReportError cannotWrite(const QString& path, const QString& reason);

private:
    ReportError(Code code, QString description);
};

} // namespace kelvra
