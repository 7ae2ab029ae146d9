#pragma once
// A logger per component: lines go to syslog (facility user, ident "kelvra") and stderr,
// prefixed with the component's name. User-supplied text is always passed as data
// ("%s"), never as a format.

#include <QString>

namespace kelvra {

class SystemLog {
public:
    explicit SystemLog(const char* category);

    void debug(const QString& message) const;
    void info(const QString& message) const;
    void warning(const QString& message) const;
    void error(const QString& message) const;

    // Quiet stderr (syslog keeps every line); tests and the probe child use it.
    static void setStderrEnabled(bool enabled);

private:
    void write(int priority, const char* level, const QString& message) const;
    const char* m_category;
};

} // namespace kelvra
