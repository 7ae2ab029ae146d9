// The data-plane banner: its texts in the interface language, its two recovery actions, and
// both actions disabled while a recovery runs.

#include "ApplicationLibrary/foundation/KelvraTextButton.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/home/KelvraDataPlaneIssueBanner.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace kelvra;

namespace {

using Issue = KelvraDataPlaneHealth::Issue;

} // namespace

TEST(DataPlaneIssueBanner, TextsButtonsAndBusy)
{
    // Both counters are declared before the banner, whose callbacks hold references to them.
    int changes = 0;
    int refreshes = 0;
    KelvraDataPlaneIssueBanner banner(Issue::noTraffic, KelvraRecoveryStrings(KelvraLanguage::es), false, [&] { ++changes; }, [&] { ++refreshes; });
    banner.setAttribute(Qt::WA_DontShowOnScreen);
    // A widget without a height for a given width answers with a value that is not positive; 200
    // then stands in, so the buttons have room to receive the clicks.
    banner.resize(600, banner.heightForWidth(600) > 0 ? banner.heightForWidth(600) : 200);
    banner.show();
    // The banner was built with the Spanish strings, and the English text is expected: Spanish has
    // no wording of its own for this entry.
    EXPECT_EQ(banner.issueLabel()->text(), KelvraRecoveryStrings(KelvraLanguage::en).noTraffic);
    QTest::mouseClick(banner.findChild<KelvraTextButton*>(QStringLiteral("kelvra.recovery.region")), Qt::LeftButton);
    QTest::mouseClick(banner.findChild<KelvraTextButton*>(QStringLiteral("kelvra.recovery.refresh")), Qt::LeftButton);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(refreshes, 1);

    // Busy is set before the issue and the strings change, so the checks below also show that
    // neither update enables the buttons again.
    banner.setBusy(true);
    banner.setIssue(Issue::nodeUnreachable);
    banner.setStrings(KelvraRecoveryStrings(KelvraLanguage::zhHant));
    EXPECT_FALSE(banner.changeRegionButton()->isEnabled());
    EXPECT_FALSE(banner.disconnectAndRefreshButton()->isEnabled());
    QTest::mouseClick(banner.changeRegionButton(), Qt::LeftButton);
    QTest::mouseClick(banner.disconnectAndRefreshButton(), Qt::LeftButton);
    // The sum is still the one click on each button from before, so neither disabled button ran
    // its callback.
    EXPECT_EQ(changes + refreshes, 2);
    EXPECT_EQ(banner.issueLabel()->text(), QString::fromUtf8("所选地区的服务器没有响应。目前无法通过 VPN 上网。"));
    // The strings were made for zhHant, and the hint must equal the one for zh: both share the
    // Chinese text.
    EXPECT_EQ(banner.hintLabel()->text(), KelvraRecoveryStrings(KelvraLanguage::zh).disconnectAndRefreshHint);
}
