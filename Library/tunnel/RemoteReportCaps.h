#pragma once
// What a remote engine may send in one report: it is another machine, so its lists and
// texts are held to sizes no real engine comes near (10000 items per list or object,
// 64 KiB per text or key, 16 levels of nesting). A report beyond them is dropped whole.

#include <QJsonValue>

namespace kelvra {

bool withinRemoteReportCaps(const QJsonValue& report);

} // namespace kelvra
