// The VPN disclosure: the stored acceptance (read back from the defaults file on disk), the
// view's texts, buttons and privacy policy page, and the pictures.

#include "ApplicationLibrary/foundation/KelvraHitAreaButton.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/screens/KelvraScreenTopBar.h"
#include "ApplicationLibrary/screens/KelvraVPNDisclosure.h"
#include "ApplicationLibrary/screens/KelvraVPNDisclosureView.h"
#include "Library/core/FilePath.h"
#include "Library/storage/UserDefaults.h"
#include "tests/foundation/RenderSupport.h"
#include "tests/screens/ScreensTestSupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

namespace kelvra {
namespace {

// Exercises the VPN disclosure on two levels: the acceptance number kept in the defaults, and the
// view that asks for acceptance. The storage tests write through UserDefaults, then read the JSON
// file itself, so they pin what reaches the disk. The view tests pass in a language, two callbacks
// and a policy source, then find child widgets by object name and tap them. Page 0 is the
// disclosure and page 1 the policy, and scriptedPolicy supplies short sections so that no check
// depends on the real legal text.
constexpr QSize sheetSize(560, 680);

// Synchronizes first so that a value just set is in the file before it is read. A file that cannot
// be opened or parsed gives an empty object, whose missing values equal no number, so the
// comparisons fail instead of passing by accident.
QJsonObject defaultsOnDisk()
{
    UserDefaults::standard().synchronize();
    QFile file(FilePath::settingsDirectory() + QStringLiteral("/standard.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The search covers all descendants, shown or not, so finding a text here proves that a label
// holds it, not that its page is the current one.
QStringList texts(const QWidget& view)
{
    QStringList all;
    for (const KelvraTextLabel* label : view.findChildren<KelvraTextLabel*>()) {
        all.append(label->text());
    }
    return all;
}

// Sections standing in for the legal content's policy, one set per policy language.
QList<KelvraLegalSection> scriptedPolicy(KelvraLanguage language)
{
    // Only Japanese and Russian have their own sections; English, Arabic and the rest reach the
    // default branch. Distinct first titles let a test tell which branch answered.
    switch (language.value()) {
    case KelvraLanguage::ja:
        return {{QString::fromUtf8("はじめに"), QString::fromUtf8("このポリシーは、製品の利用時にデータがどのように扱われるかを説明します。")},
                {QString::fromUtf8("お子様の利用"), QString::fromUtf8("本サービスは13歳以上の方を対象としています。")}};
    case KelvraLanguage::ru:
        return {{QString::fromUtf8("Введение"), QString::fromUtf8("Эта политика описывает, как обрабатываются данные.")}};
    default:
        return {{QStringLiteral("Introduction"), QStringLiteral("This policy describes how data may be processed when the product is used.")},
                {QStringLiteral("Children"), QStringLiteral("The service is for users aged 13 and older.\n\nWe do not knowingly collect data of younger children.")}};
    }
}

class KelvraVPNDisclosureTest : public ::testing::Test { };

TEST_F(KelvraVPNDisclosureTest, NoKeyIsNotAcceptedAndAcceptWritesTwoToTheDefaultsFile)
{
    EXPECT_FALSE(KelvraVPNDisclosure::accepted());
    KelvraVPNDisclosure::accept();
    EXPECT_TRUE(KelvraVPNDisclosure::accepted());
    // The key is spelled out and the value compared as a JSON number, so renaming the key or
    // storing the string "2" would fail here even though accepted() might still agree with
    // accept().
    EXPECT_EQ(defaultsOnDisk().value(QStringLiteral("kelvra_vpn_disclosure_version")), QJsonValue(2));
}

TEST_F(KelvraVPNDisclosureTest, OnlyValuesAboveOneCountAsAccepted)
{
    // The 3 shows that acceptance is a lower bound and not a match with 2. The string "2" is
    // refused although a QVariant could convert it to a number, so the stored type matters too.
    const std::pair<QVariant, bool> cases[] = {
        {0, false}, {1, false}, {2, true}, {3, true}, {-5, false}, {QStringLiteral("2"), false},
    };
    for (const auto& [stored, accepted] : cases) {
        SCOPED_TRACE(stored.toString().toStdString());
        UserDefaults::standard().set(KelvraVPNDisclosure::key, stored);
        EXPECT_EQ(KelvraVPNDisclosure::accepted(), accepted);
    }
}

TEST_F(KelvraVPNDisclosureTest, AcceptAndCancelCallTheirActionsAndCancelLeavesTheKey)
{
    // Starting from 1, a stored value that does not count as accepted, lets the later checks tell
    // an untouched key from a removed or raised one.
    UserDefaults::standard().set(KelvraVPNDisclosure::key, 1);
    int accepted = 0;
    int cancelled = 0;
    KelvraVPNDisclosureView view(KelvraLanguage::en, [&] { ++accepted; }, [&] { ++cancelled; }, scriptedPolicy);
    test::render(view, sheetSize);
    auto* cancel = view.findChild<QWidget*>(QStringLiteral("kelvra.disclosure.cancel"));
    ASSERT_NE(cancel, nullptr);
    test::tap(cancel);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(defaultsOnDisk().value(QStringLiteral("kelvra_vpn_disclosure_version")), QJsonValue(1));
    // Escape sent to the view takes the same path as the cancel button, so the count goes from 1
    // to 2.
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_EQ(cancelled, 2);
    auto* accept = view.findChild<QWidget*>(QStringLiteral("kelvra.disclosure.accept"));
    ASSERT_NE(accept, nullptr);
    test::tap(accept);
    EXPECT_EQ(accepted, 1);
    // The view itself stores nothing; the caller's accept action does.
    EXPECT_FALSE(KelvraVPNDisclosure::accepted());
}

TEST_F(KelvraVPNDisclosureTest, RussianHasItsOwnTextsAndPolicy)
{
    KelvraVPNDisclosureView view(KelvraLanguage::ru, [] {}, [] {}, scriptedPolicy);
    test::render(view, sheetSize);
    const QStringList shown = texts(view);
    EXPECT_TRUE(shown.contains(QString::fromUtf8("Перед использованием VPN")));
    EXPECT_TRUE(shown.contains(QString::fromUtf8("Политика конфиденциальности")));
    EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("kelvra.disclosure.accept"))->property("title"),
              QString::fromUtf8("Понятно, продолжить"));
    EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("kelvra.disclosure.cancel"))->property("title"), QString::fromUtf8("Отмена"));
    view.showPrivacyPolicy();
    EXPECT_TRUE(texts(view).contains(QString::fromUtf8("Введение")));
}

// Two language choices meet here: the view's own texts fall back to English, while the policy
// source is still asked for Japanese. If the fallback language were passed to the source,
// "Introduction" would appear in place of the Japanese title.
TEST_F(KelvraVPNDisclosureTest, JapaneseReadsEnglishWithTheJapanesePolicy)
{
    KelvraVPNDisclosureView view(KelvraLanguage::ja, [] {}, [] {}, scriptedPolicy);
    test::render(view, sheetSize);
    EXPECT_TRUE(texts(view).contains(QStringLiteral("Before using VPN")));
    test::tap(view.findChild<QWidget*>(QStringLiteral("kelvra.disclosure.privacy")));
    EXPECT_EQ(view.currentPage(), 1);
    const QStringList shown = texts(view);
    EXPECT_TRUE(shown.contains(QString::fromUtf8("はじめに")));
    EXPECT_FALSE(shown.contains(QStringLiteral("Introduction")));
    // The page's back control returns to the disclosure.
    auto* bar = view.findChild<KelvraScreenTopBar*>();
    ASSERT_NE(bar, nullptr);
    test::tap(bar->backButton());
    EXPECT_EQ(view.currentPage(), 0);
}

TEST_F(KelvraVPNDisclosureTest, WithoutAPolicySourceThePageSaysSo)
{
    // The last argument is an empty source. Opening the page must then show the placeholder text
    // instead of calling it.
    KelvraVPNDisclosureView view(KelvraLanguage::en, [] {}, [] {}, {});
    view.showPrivacyPolicy();
    EXPECT_TRUE(texts(view).contains(KelvraVPNDisclosureView::texts(KelvraLanguage::en).policyMissing));
}

TEST_F(KelvraVPNDisclosureTest, Pictures)
{
    for (const auto& [name, language] : {std::pair {"en", KelvraLanguage::en}, std::pair {"ar", KelvraLanguage::ar},
                                         std::pair {"ja", KelvraLanguage::ja}, std::pair {"ru", KelvraLanguage::ru}}) {
        SCOPED_TRACE(name);
        KelvraVPNDisclosureView view(language, [] {}, [] {}, scriptedPolicy);
        // The direction belongs to the widget and is set before the first render, so that the
        // Arabic pictures are laid out from right to left.
        view.setLayoutDirection(test::direction(language));
        test::saveScreenPng(test::render(view, sheetSize), QStringLiteral("disclosure-%1").arg(QLatin1String(name)));
        view.showPrivacyPolicy();
        test::saveScreenPng(test::render(view, sheetSize), QStringLiteral("disclosure-privacy-%1").arg(QLatin1String(name)));
        // Wide windows keep the column at most 600 pixels wide, centred.
        view.showDisclosure();
        test::render(view, QSize(1000, 700));
        const QWidget* title = view.findChild<QWidget*>(QStringLiteral("kelvra.disclosure.title"));
        // The title spans the column inside its padding. The next check expects its left edge at
        // (1000 - 600) / 2 + 24 = 224, give or take 4 pixels; this holds for Arabic too, because
        // mirroring does not move a title that fills a centred column.
        EXPECT_EQ(title->width(), KelvraVPNDisclosureView::maximumWidth - 2 * KelvraVPNDisclosureView::padding);
        EXPECT_NEAR(title->mapTo(&view, QPoint()).x(), (1000 - 600) / 2 + 24, 4);
    }
}

} // namespace
} // namespace kelvra
