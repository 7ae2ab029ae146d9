#pragma once
// A TCP port on 127.0.0.1 that nobody listens on right now, for the throwaway servers the
// stand-ins start. Another process may take it before the server binds it: callers retry on
// another port when theirs is lost.

#include <QtGlobal>

namespace kelvra::test {

// 0 when no port could be had.
quint16 freeLoopbackPort();

} // namespace kelvra::test
