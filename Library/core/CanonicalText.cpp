#include "Library/core/CanonicalText.h"

#include <QHashFunctions>

#include <algorithm>

namespace kelvra::CanonicalText {

namespace {

// Below U+0300 there are no combining marks and no characters that normalisation changes,
// so such texts (all ASCII text among them) are already in form C.
bool isTriviallyNormalized(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x300; });
}

} // namespace

QString normalized(const QString& text)
{
    return isTriviallyNormalized(text) ? text : text.normalized(QString::NormalizationForm_C);
}

bool equal(const QString& a, const QString& b)
{
    if (a == b) {
        return true;
    }
    if (isTriviallyNormalized(a) && isTriviallyNormalized(b)) {
        return false;
    }
    return normalized(a) == normalized(b);
}

size_t hash(const QString& text, size_t seed)
{
    return qHash(normalized(text), seed);
}

} // namespace kelvra::CanonicalText
