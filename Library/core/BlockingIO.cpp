#include "Library/core/BlockingIO.h"

#include <QCoreApplication>

namespace kelvra::BlockingIO {

QThreadPool* pool()
{
    static QThreadPool* instance = [] {
        auto* p = new QThreadPool();
        p->setMaxThreadCount(8);
        p->setObjectName(QStringLiteral("BlockingIO"));
        // Work still running after main returns would use statics (the database registry,
        // settings) while they are destroyed; the application object's end lets it finish
        // first. Bounded, so one hung read cannot hold up the exit for long.
        qAddPostRoutine([] { BlockingIO::pool()->waitForDone(5000); });
        return p;
    }();
    return instance;
}

} // namespace kelvra::BlockingIO
