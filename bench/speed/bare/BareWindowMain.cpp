// The start-up benchmark's limit: a bare Qt Widgets program showing one empty window of the
// size given as "<width>x<height>", reporting its first frame as kelvra does.

#include "MacLibrary/FirstPaintReport.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    kelvra::FirstPaintReport::installFromEnvironment();
    const QStringList size = argc > 1 ? QString::fromLatin1(argv[1]).split(QLatin1Char('x')) : QStringList();
    QWidget window;
    window.resize(size.value(0, QStringLiteral("640")).toInt(), size.value(1, QStringLiteral("480")).toInt());
    window.show();
    return QApplication::exec();
}
