#include "Library/core/BlockingIO.h"

namespace kelvra::BlockingIO {

QThreadPool* pool()
{
    static QThreadPool* instance = [] {
        auto* p = new QThreadPool();
        p->setMaxThreadCount(8);
        p->setObjectName(QStringLiteral("BlockingIO"));
        return p;
    }();
    return instance;
}

} // namespace kelvra::BlockingIO
