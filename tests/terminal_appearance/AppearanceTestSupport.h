#pragma once
// Helpers of the terminal appearance tests: a record of the preference writes, pictures in
// test-output/ssh/, and a stack to push pages on.

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

namespace kelvra::test {

// Collects the names of the shared preferences written while it lives.
class PreferenceWrites : public QObject {
public:
    PreferenceWrites();
    QStringList names;
    int count(const QString& name) const { return int(names.count(name)); }
};

// Shows the widget's window and saves it as test-output/ssh/<name>.png (a failed save fails
// the test); answers the picture.
QImage saveSshPicture(QWidget* widget, const QString& name);

} // namespace kelvra::test
