#pragma once
// A page's read of its file: the blocking `read` runs on a worker thread, and its result goes
// to `deliver` on the main thread only while `receiver` still lives, so a page closed
// meanwhile gets nothing. `read` never throws: a file it cannot read is a result of its own
// (no pairs, no text).

#include "Library/core/BlockingIO.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

namespace kelvra {

template <typename Read, typename Deliver>
void readInBackground(QObject* receiver, Read read, Deliver deliver)
{
    // Parameters by value: the coroutine frame keeps them until the read ended.
    [](QPointer<QObject> alive, Read work, Deliver hand) -> QCoro::Task<void> {
        auto result = co_await BlockingIO::run(std::move(work));
        if (alive) {
            hand(std::move(result));
        }
    }(receiver, std::move(read), std::move(deliver));
}

} // namespace kelvra
