#pragma once
// The one instance of a store or service that the application builds at start-up, for the
// code that reaches it as `Type::shared()`. app/ installs each instance for the life of the
// program with a Scope; tests build their own instances and install one only while code
// they drive asks for the shared one. Asking before anything is installed ends the program
// with the type's name: a missing start-up step must never pass silently. Main thread.

#include <QtGlobal>

#include <utility>

namespace kelvra {

template <typename T>
class SharedInstance {
public:
    // Installs `instance` until the scope ends; the instance installed before comes back then.
    class Scope {
    public:
        explicit Scope(T& instance) : m_previous(s_instance) { s_instance = &instance; }
        ~Scope() { s_instance = m_previous; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        T* m_previous;
    };

    // An instance (of T or a type derived from it) made and installed together; the one
    // installed before comes back when it goes.
    template <typename Instance = T>
    class Installed {
    public:
        template <typename... Arguments>
        explicit Installed(Arguments&&... arguments) : value(std::forward<Arguments>(arguments)...), m_scope(value)
        {
        }

        Instance value;

    private:
        Scope m_scope;
    };

    static T& get(const char* typeName)
    {
        if (!s_instance) {
            qFatal("%s::shared() was asked for before start-up built one", typeName);
        }
        return *s_instance;
    }

    static T* find() { return s_instance; }

private:
    static inline T* s_instance = nullptr;
};

} // namespace kelvra
