#pragma once
// Runs one case of this test program again as a child in an X11 session of its own (a
// private Xvfb, the xcb platform), for the terminal's cases that need what the offscreen
// platform lacks: real windows, X's selections. The child case runs only as the child:
// `isChild()` tells it where it is.

#include <QProcessEnvironment>
#include <QString>

namespace kelvra::test {

struct X11ChildResult {
    bool ran = false;       // an X server came up and the child ran to its end
    bool passed = false;    // the child's one case passed
    QString output;
};

// Whether this process is the child that `runInX11` started.
bool isX11Child();

// Runs `--gtest_filter=<childCase>` of this program under a fresh Xvfb, with `environment`
// added to this process's own.
X11ChildResult runInX11(const QString& childCase, const QProcessEnvironment& environment = {});

} // namespace kelvra::test
