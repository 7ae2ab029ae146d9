/*
 * Turns a thrown value into text for the user. The exception_ptr overload rethrows to recover the
 * type and passes standard exceptions to the other overload, which prefers description() to
 * what().
 */
#include "Library/core/Error.h"

namespace kelvra {

Error::Error(QString description) : m_description(std::move(description)) {}

QString Error::description() const { return m_description; }

const char* Error::what() const noexcept
{
    // Kept in a member because the returned pointer must outlive this call; the next what()
    // overwrites it.
    m_what = description().toStdString();
    return m_what.c_str();
}

QString describeError(const std::exception& error)
{
    if (auto* ours = dynamic_cast<const Error*>(&error)) {
        return ours->description();
    }
    return QString::fromUtf8(error.what());
}

QString describeError(std::exception_ptr error)
{
    // rethrow_exception must not be given a null pointer.
    if (!error) {
        return QStringLiteral("Unknown error");
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return describeError(e);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace kelvra
