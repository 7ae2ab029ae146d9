#pragma once
// The clipboard reads one terminal asked its host for and has not had answered: a paste, or a
// program's read (OSC 52). Each request's identity is the address the host hands back with
// the text. A paste that could run a command, and every read by a program, waits for the
// user's confirmation. Main thread only.

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace kelvra {

class TerminalClipboardRequests {
public:
    struct Answer {
        enum class Kind {
            none, // unknown request, or nothing to do
            confirm, // ask the user; the request stays
            paste, // type `text` as a paste
            reply, // send `reply` to the program
        };
        Kind kind = Kind::none;
        QString text;
        QByteArray reply;
    };

    // `kind` is one of the kit's clipboard request codes; answers the request's identity.
    void* add(quint32 kind, char selector);
    void remove(void* state);
    void clear() { m_requests.clear(); }
    bool isEmpty() const { return m_requests.empty(); }

    // The host's text for a request (null: none to be had). `canConfirm`: the host can ask the
    // user, else a request that needs confirmation is dropped. `requestKind` receives the
    // request's kind when the user is to be asked.
    Answer complete(void* state, const char* utf8, bool confirmed, bool canConfirm, quint32* requestKind = nullptr);

    // Whether pasting `text` could run a command: it holds a control character.
    static bool needsConfirmation(const QString& text);

private:
    struct Request {
        quint32 kind = 0;
        char selector = 'c';
        std::unique_ptr<int> state; // its address is the request's identity
    };

    std::vector<Request> m_requests;
};

} // namespace kelvra
