#pragma once
// Every text field of a KelvraStrings table with its dotted name ("auth.signIn"), in
// declaration order, so tests can check whole tables.

#include "ApplicationLibrary/localization/KelvraStrings.h"

#include <QList>
#include <QString>

namespace kelvra::test {

struct StringField {
    QString name;
    QString text;
};

QList<StringField> stringFields(const KelvraStrings& strings);

} // namespace kelvra::test
