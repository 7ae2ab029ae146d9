// Saves a picture of the whole X11 screen (DISPLAY) to the file named by the one argument.

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication application(argc, argv);
    if (argc != 2 || !QGuiApplication::primaryScreen()) {
        std::fprintf(stderr, "usage: kelvra-screen-grab <file.png> (with DISPLAY set)\n");
        return 64;
    }
    const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(0);
    return !picture.isNull() && picture.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
