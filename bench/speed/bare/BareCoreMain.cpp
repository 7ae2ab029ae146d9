// The limit of the probe child's start: a bare Qt Core program that reads its standard
// input to the end, makes the application object the child makes, writes one line and ends.

#include <QCoreApplication>

#include <cerrno>
#include <unistd.h>

int main(int argc, char** argv)
{
    char piece[4096];
    for (ssize_t count; (count = ::read(STDIN_FILENO, piece, sizeof(piece))) != 0;) {
        if (count < 0 && errno != EINTR) {
            return 1;
        }
    }
    QCoreApplication application(argc, argv);
    const char line[] = "done\n";
    return ::write(STDOUT_FILENO, line, sizeof(line) - 1) == sizeof(line) - 1 ? 0 : 1;
}
