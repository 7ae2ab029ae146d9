// bench_program_driver: the program as kelvra runs it (the scene, the product's services, the
// launch steps), acting as a user when the benchmark asks, one command per line on its
// standard input:
//   sign-in <e-mail>          asks the service for a sign-in code, as the sign-in screen does
//   code <e-mail> <code>      signs in with the code (the benchmark reads it from the service)
//   press                     presses the connect button of the home
// and telling what happens on the first-paint report (KELVRA_FIRST_PAINT_FD), beside the
// program's own lines: "signed-in", "pressed" (just before the press), "tunnel <status>" (the
// tunnel's raw status, as the program hears of it), and "title <text>" and "button <text>"
// each time the status card's title or the connect button's caption is drawn anew (after the
// frame). The argument is the kelvra program, whose probe child measures the regions. For
// startup_silent_region and connect_to_connected.

#include "ApplicationLibrary/account/KelvraAccountStore.h"
#include "ApplicationLibrary/account/KelvraAuthStorage.h"
#include "ApplicationLibrary/foundation/background/KelvraAppBackground.h"
#include "ApplicationLibrary/foundation/KelvraFontRegistration.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/home/KelvraHomeRoot.h"
#include "ApplicationLibrary/home/KelvraHomeView.h"
#include "ApplicationLibrary/probing/KelvraEncryptedProfileProbe.h"
#include "app/KelvraRunningProgram.h"
#include "Library/core/Error.h"
#include "Library/core/SharedInstance.h"
#include "Library/storage/SecretStore.h"
#include "Library/storage/SqliteDatabase.h"
#include "Library/tunnel/TunnelControl.h"
#include "MacLibrary/FirstPaintReport.h"
#include "MacLibrary/MacApplication.h"
#include "MacLibrary/SingleInstance.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoroTask>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

using namespace kelvra;

void report(const QByteArray& line)
{
    bool valid = false;
    const int descriptor = qEnvironmentVariableIntValue("KELVRA_FIRST_PAINT_FD", &valid);
    if (valid && descriptor > STDERR_FILENO) {
        const QByteArray text = line + '\n';
        [[maybe_unused]] const ssize_t written = ::write(descriptor, text.constData(), size_t(text.size()));
    }
}

void fail(const std::exception& error)
{
    std::fprintf(stderr, "bench_program_driver: %s\n", describeError(error).toUtf8().constData());
    QCoreApplication::exit(1);
}

QCoro::Task<void> requestCode(QString email)
{
    try {
        co_await KelvraAccountStore::shared().requestEmailCode(email);
    } catch (const std::exception& error) {
        fail(error);
    }
}

QCoro::Task<void> signIn(QString email, QString code)
{
    try {
        co_await KelvraAccountStore::shared().verifyCode(email, code);
        report("signed-in");
    } catch (const std::exception& error) {
        fail(error);
    }
}

// Reports `word` and the text `read` gives after each frame of `widget` that shows a text
// other than the one reported last.
class DrawnText : public QObject {
public:
    DrawnText(QWidget* widget, QByteArray word, std::function<QString()> read)
        : QObject(widget), m_word(std::move(word)), m_read(std::move(read))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            // The frame is complete once the event loop comes back to this after the paint.
            QTimer::singleShot(0, this, [this] {
                const QString text = m_read();
                if (text != m_reported) {
                    m_reported = text;
                    report(m_word + ' ' + text.toUtf8());
                }
            });
        }
        return false;
    }

private:
    QByteArray m_word;
    std::function<QString()> m_read;
    QString m_reported;
};

KelvraHomeView* home()
{
    QWidget* window = MacApplication::shared() ? MacApplication::shared()->mainWindow() : nullptr;
    auto* root = window ? window->findChild<KelvraHomeRoot*>() : nullptr;
    return root ? root->homeView() : nullptr;
}

// The status card's title and the connect button, watched once the home shows them.
void watchHome()
{
    KelvraHomeView* view = home();
    auto* title = view ? view->findChild<KelvraTextLabel*>(QStringLiteral("kelvra.status.title")) : nullptr;
    auto* button = view ? view->findChild<QAbstractButton*>(QStringLiteral("kelvra.connection.toggle")) : nullptr;
    if (!title || !button) {
        QTimer::singleShot(100, watchHome);
        return;
    }
    new DrawnText(title, "title", [title] { return title->text(); });
    new DrawnText(button, "button", [button] { return button->accessibleName(); });
}

void press()
{
    KelvraHomeView* view = home();
    auto* button = view ? view->findChild<QAbstractButton*>(QStringLiteral("kelvra.connection.toggle")) : nullptr;
    if (button) {
        report("pressed");
        button->click();
    }
}

void run(const QStringList& command)
{
    if (command.value(0) == QLatin1String("sign-in") && command.size() == 2) {
        requestCode(command[1]);
    } else if (command.value(0) == QLatin1String("code") && command.size() == 3) {
        signIn(command[1], command[2]);
    } else if (command.value(0) == QLatin1String("press")) {
        press();
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_program_driver <kelvra program>\n");
        return 64;
    }
    const SharedInstance<SqliteDatabase>::Installed<> database;
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvra"));
    KelvraEncryptedProfileProbe::setOwnExecutable(QString::fromLocal8Bit(argv[1]));
    FirstPaintReport::installFromEnvironment(FirstPaintReport::Lines::firstFrameScreenAndCompletion);
    KelvraAppBackground::setMakesPicturesAside(true);
    auto instance = std::make_unique<SingleInstance>(SingleInstanceLock::take());
    if (!instance->becomePrimary()) {
        std::fprintf(stderr, "bench_program_driver: another program holds this home\n");
        return 1;
    }
    const SharedInstance<SecretStore>::Installed<> secrets;
    KelvraAuthStorage::readAhead();
    KelvraFontRegistration::ensureRegistered();
    KelvraHomeView::prepareTextFaces();
    const KelvraRunningProgram program(std::move(instance), {});
    QObject::connect(&TunnelControl::shared(), &TunnelControl::statusChanged, [](TunnelStatus status) {
        report("tunnel " + QByteArray::number(int(status)));
    });
    watchHome();

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char piece[256];
        const ssize_t count = ::read(STDIN_FILENO, piece, sizeof(piece));
        if (count <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(piece, count);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
            run(QString::fromUtf8(pending.left(end)).simplified().split(QLatin1Char(' ')));
            pending.remove(0, end + 1);
        }
    });
    return QApplication::exec();
}
