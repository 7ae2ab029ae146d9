/*
 * Walks a report's JSON tree from the root, depth first, and stops at the first value that is too
 * long, too large or too deep.
 */
#include "Library/tunnel/RemoteReportCaps.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace kelvra {
namespace {

constexpr qsizetype kMaxRemoteListItems = 10000;
constexpr qsizetype kMaxRemoteTextLength = 64 * 1024;
constexpr int kMaxRemoteDepth = 16;

bool withinCaps(const QJsonValue& value, int depth)
{
    // The root is at depth 0, so a value inside 16 nested containers passes and one inside 17
    // fails. This also bounds the recursion.
    if (depth > kMaxRemoteDepth) {
        return false;
    }
    if (value.isString()) {
        // The size counts UTF-16 units, not bytes: 65536 pass, 65537 do not.
        return value.toString().size() <= kMaxRemoteTextLength;
    }
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        return array.size() <= kMaxRemoteListItems
            && std::all_of(array.begin(), array.end(), [depth](const QJsonValue& item) { return withinCaps(item, depth + 1); });
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        if (object.size() > kMaxRemoteListItems) {
            return false;
        }
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it.key().size() > kMaxRemoteTextLength || !withinCaps(it.value(), depth + 1)) {
                return false;
            }
        }
    }
    // Numbers, booleans and null have no size to check.
    return true;
}

} // namespace

bool withinRemoteReportCaps(const QJsonValue& report) { return withinCaps(report, 0); }

} // namespace kelvra
