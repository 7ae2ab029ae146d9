// The language picker: 35 native names in table order, 56-pixel rows, the language in
// effect in the accent colour, and a tap reported even on the selected row.

#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraLanguageBottomSheet.h"
#include "ApplicationLibrary/localization/KelvraStringCatalog.h"
#include "ApplicationLibrary/foundation/KelvraTextButton.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"
#include "tests/foundation/RenderSupport.h"
#include "tests/support/TestSupport.h"

#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace kelvra {
namespace {

using L = KelvraLanguage;

TEST(KelvraLanguageBottomSheetTest, ListsEveryLanguageByNativeNameInTableOrder)
{
    // The texts and the selected language are separate arguments, both Russian here. The empty
    // third argument leaves out the tap callback, which this test does not need.
    KelvraLanguageBottomSheet sheet(KelvraStringCatalog::strings(L::ru), L::ru, {});
    // Rendering comes before the checks because heights and positions are read from the laid-out
    // sheet.
    test::render(sheet, {480, 640});
    EXPECT_EQ(sheet.title()->text(), QStringLiteral("Выберите язык"));
    EXPECT_EQ(sheet.title()->textStyle(), KelvraTypography::dialogTitle());

    const auto& rows = sheet.rows();
    // An ASSERT, since the loop uses the same index for the rows and for the language table.
    ASSERT_EQ(rows.size(), 35);
    for (int i = 0; i < rows.size(); ++i) {
        const KelvraLanguage language = KelvraLanguage::allCases()[i];
        EXPECT_EQ(rows[i]->title(), language.nativeName());
        EXPECT_EQ(rows[i]->objectName(), QStringLiteral("kelvra.language.") + language.rawValue());
        EXPECT_EQ(rows[i]->height(), 56);
        EXPECT_EQ(rows[i]->font(), KelvraTypography::rowTitleLarge().font());
        EXPECT_EQ(rows[i]->titleColor(), language == L::ru ? KelvraColors::accent() : KelvraColors::textPrimary());
        if (i > 0) {
            // Rows touch with no gap: row 1 starts 56 pixels below row 0, row 2 at 112, and the 35
            // rows take 1960 in all.
            EXPECT_EQ(rows[i]->y(), rows[i - 1]->y() + 56);
        }
    }
    // 24 pixels of side padding; the rows span the rest.
    EXPECT_EQ(rows[0]->mapTo(&sheet, QPoint()).x(), 24);
}

TEST(KelvraLanguageBottomSheetTest, RendersTheSelectedRowInTheAccent)
{
    for (const L::Case selected : {L::en, L::ja, L::ar}) {
        const KelvraLanguage language(selected);
        KelvraLanguageBottomSheet sheet(KelvraStringCatalog::strings(language), language, {});
        const QImage image = test::render(sheet, {480, 760});
        test::savePng(image, QStringLiteral("language-picker-") + language.rawValue());
        const auto& rows = sheet.rows();
        // In the table English is at 0, Japanese at 9 and Arabic at 11. Among these six rows the
        // English pass must therefore find the accent in row 0 alone, and the other two passes
        // must find it in none.
        for (int i = 0; i < 6; ++i) {
            // The rectangle is in the sheet's coordinates, the same as the rendered image's, so
            // pixels are counted within one row at a time.
            const QRect row(rows[i]->mapTo(&sheet, QPoint()), rows[i]->size());
            const bool isSelected = KelvraLanguage::allCases()[i] == language;
            const int accentPixels = test::countPixels(image, KelvraColors::accent(), row, 8);
            EXPECT_EQ(accentPixels > 0, isSelected) << i;
        }
    }
}

TEST(KelvraLanguageBottomSheetTest, EveryTapIsReportedEvenOnTheSelectedRow)
{
    QList<KelvraLanguage> tapped;
    // English texts with German selected show that the language of the texts does not decide which
    // row is marked.
    KelvraLanguageBottomSheet sheet(KelvraStringCatalog::strings(L::en), L::de,
                                    [&tapped](KelvraLanguage language) { tapped.append(language); });
    QList<KelvraLanguage> signalled;
    // The sheet reports a tap twice over, through the callback and through this signal; both lists
    // must end up equal and in the same order.
    QObject::connect(&sheet, &KelvraLanguageBottomSheet::languageTapped, [&signalled](KelvraLanguage l) { signalled.append(l); });
    test::render(sheet, {480, 900});

    test::tap(sheet.rows()[6]); // de, the selected one
    // This tap names the point 3, 3, close to the row's corner and away from its text, so the row
    // has to respond over its whole area.
    test::tap(sheet.rows()[1], {3, 3});
    test::tap(sheet.rows()[6]);
    EXPECT_EQ(tapped, (QList<KelvraLanguage> {L::de, L::ru, L::de}));
    EXPECT_EQ(signalled, tapped);
    // The sheet only reports; what is selected changes when its presenter says so.
    EXPECT_EQ(sheet.selected(), KelvraLanguage(L::de));
    EXPECT_EQ(sheet.rows()[1]->titleColor(), KelvraColors::textPrimary());

    // Changing the selection recolours both rows concerned: Russian gains the accent and German
    // goes back to the plain text colour.
    sheet.setSelected(L::ru);
    EXPECT_EQ(sheet.rows()[1]->titleColor(), KelvraColors::accent());
    EXPECT_EQ(sheet.rows()[6]->titleColor(), KelvraColors::textPrimary());
    sheet.setStrings(KelvraStringCatalog::strings(L::ru));
    EXPECT_EQ(sheet.title()->text(), QStringLiteral("Выберите язык"));
}

// A presenter that closes the sheet by deleting it from its own callback: the callback's
// captures live in the sheet and must outlive that.
struct ClosingPresenter {
    // The state is static so that the callback can reach it without capturing it. That leaves
    // `keep` as the callback's only capture, and its lifetime is what the test measures.
    static inline KelvraLanguageBottomSheet* sheet = nullptr;
    // A weak pointer watches the captured value without keeping it alive.
    static inline std::weak_ptr<int> capture;
    static inline bool captureAliveAfterDelete = false;
    static inline std::optional<KelvraLanguage> chosen;
};

TEST(KelvraLanguageBottomSheetTest, ThePresenterMayDeleteTheSheetFromItsCallback)
{
    auto keep = std::make_shared<int>(1);
    ClosingPresenter::capture = keep;
    ClosingPresenter::sheet = new KelvraLanguageBottomSheet(KelvraStringCatalog::strings(L::en), L::en,
                                                            [keep](KelvraLanguage language) {
                                                                // The sheet is deleted while its own callback is
                                                                // running. From here on the callback uses only
                                                                // statics and its by-value parameter, and line by
                                                                // line records whether its capture is still there.
                                                                delete ClosingPresenter::sheet;
                                                                ClosingPresenter::sheet = nullptr;
                                                                ClosingPresenter::captureAliveAfterDelete = !ClosingPresenter::capture.expired();
                                                                ClosingPresenter::chosen = language;
                                                            });
    // Gives up the test's own reference, leaving the callback's capture as the owner. Otherwise
    // the value would stay alive whatever the sheet did, and the two capture checks at the end
    // would prove nothing.
    keep.reset();
    test::render(*ClosingPresenter::sheet, {480, 640});
    // The clicked row belongs to the sheet, so it too is destroyed within its own click. Row 2 is
    // Simplified Chinese.
    ClosingPresenter::sheet->rows()[2]->click();
    EXPECT_EQ(ClosingPresenter::sheet, nullptr);
    EXPECT_EQ(ClosingPresenter::chosen, KelvraLanguage(L::zh));
    EXPECT_TRUE(ClosingPresenter::captureAliveAfterDelete);
    // Once the click has returned the capture must be gone as well: kept through the call, but not
    // leaked after it.
    EXPECT_TRUE(ClosingPresenter::capture.expired());
}

TEST(KelvraLanguageBottomSheetTest, ScrollsWhenTheRowsDoNotFit)
{
    KelvraLanguageBottomSheet sheet(KelvraStringCatalog::strings(L::en), L::ur, {});
    test::render(sheet, {480, 500});
    auto* scroll = sheet.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // The rows need 1960 pixels and the whole sheet has 500, so a scroll range of zero would mean
    // that rows were cut off or squeezed.
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(scroll->widget()->height(), 35 * 56);
}

} // namespace
} // namespace kelvra

namespace kelvra {
namespace {

TEST(KelvraLanguageBottomSheetTest, OpensScrolledToTheLanguageInEffect)
{
    // The last language is the hardest case: its row runs from 1904 to 1960, so the list has to
    // scroll to its very end to show it.
    const KelvraLanguage last = KelvraLanguage::allCases().back();
    KelvraLanguageBottomSheet sheet(KelvraStringCatalog::strings(last), last, {});
    test::render(sheet, {420, 560});
    auto* list = sheet.findChild<QScrollArea*>();
    ASSERT_NE(list, nullptr);
    KelvraTextButton* row = sheet.rows().back();
    // The wait allows the list to scroll after its first layout. Mapping to the viewport takes the
    // scroll position into account, and contains() asks for the whole row, so one that is half
    // visible does not count.
    ASSERT_TRUE(test::waitUntil([&] {
        const QRect shown(row->mapTo(list->viewport(), QPoint()), row->size());
        return list->viewport()->rect().contains(shown);
    })) << "the list opened at its top, the language in effect out of sight";
}

} // namespace
} // namespace kelvra
