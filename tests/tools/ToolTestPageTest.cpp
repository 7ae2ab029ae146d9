// The tool test pages torn down while their test runs, in every way a user leaves one, many
// times over: the run stops with the page and nothing of the teardown reaches back into a page
// whose own parts are already gone (AddressSanitizer reports any such read).

#include "ApplicationLibrary/foundation/AccentPlainButton.h"
#include "ApplicationLibrary/tools/NetworkQualityView.h"
#include "ApplicationLibrary/tools/STUNTestView.h"
#include "standins/FixtureStunServer.h"
#include "tests/support/TestSupport.h"
#include "tests/tools/ToolTestBase.h"

#include <QPointer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

using namespace kelvra;
using namespace kelvra::test;

namespace {

// A page whose run stays going until stopped: what it measures never finishes.
struct RunningPage {
    ToolTestPage* page = nullptr;
    ToolTestViewModel* model = nullptr;
    QString action;
    // The run has reported, so its figures are on the page.
    std::function<bool()> reported;
};

enum class Leaving { pageDeleted, windowDeleted, leftThenDeleted };

} // namespace

TEST(ToolTestPages, ClosedWhileTheirTestRunsManyTimesOver)
{
    // The large downloads never answer, and the STUN server never does.
    QualityFixture quality;
    FixtureResponse hang;
    hang.hang = true;
    quality.server.on("GET", QStringLiteral("/large"), hang);
    FixtureStunServer silent(FixtureStunServer::Options { true, true, false });
    ASSERT_NE(silent.port(), 0);
    qputenv("KELVRA_NQ_CONFIG_URL", quality.configURL().toUtf8());
    qputenv("KELVRA_STUN_SERVER", silent.server().toUtf8());

    const std::function<RunningPage()> pages[] = {
        [] {
            auto* page = new NetworkQualityView(nullptr);
            NetworkQualityViewModel* model = page->model();
            model->setMeteredCheck([]() -> QCoro::Task<bool> { co_return false; });
            return RunningPage { page, model, QStringLiteral("kelvra.networkQuality.action"),
                [model] { return model->phase() == ZovavuNetworkQualityPhaseDownload; } };
        },
        [] {
            auto* page = new STUNTestView(nullptr);
            STUNTestViewModel* model = page->model();
            return RunningPage { page, model, QStringLiteral("kelvra.stunTest.action"),
                [model] { return model->phase() == ZovavuSTUNPhaseBinding; } };
        },
    };
    for (const auto& make : pages) {
        for (const Leaving leaving : { Leaving::pageDeleted, Leaving::windowDeleted, Leaving::leftThenDeleted }) {
            for (int round = 0; round < 8; ++round) {
                SCOPED_TRACE(testing::Message() << "leaving " << int(leaving) << ", round " << round);
                const RunningPage running = make();
                QPointer<ToolTestPage> page(running.page);
                auto window = std::make_unique<QWidget>();
                auto* layout = new QVBoxLayout(window.get());
                layout->addWidget(running.page);
                window->resize(560, 720);
                window->show();
                running.page->findChild<AccentPlainButton*>(running.action)->click();
                ASSERT_TRUE(waitUntil(running.reported, std::chrono::seconds(20)));
                ASSERT_TRUE(running.model->isRunning());
                switch (leaving) {
                case Leaving::pageDeleted:
                    // Destroyed while shown and running, its window left open.
                    delete running.page;
                    break;
                case Leaving::windowDeleted:
                    // The engine window closes, and the page with it.
                    window.reset();
                    break;
                case Leaving::leftThenDeleted:
                    // The page is left, then made anew when selected again.
                    running.page->hide();
                    EXPECT_FALSE(running.model->isRunning());
                    delete running.page;
                    break;
                }
                EXPECT_TRUE(page.isNull());
            }
        }
    }
    qunsetenv("KELVRA_NQ_CONFIG_URL");
    qunsetenv("KELVRA_STUN_SERVER");
}
