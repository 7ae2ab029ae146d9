// Design tokens: colour values, text styles, the Manrope faces and their registration.

#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraFont.h"
#include "ApplicationLibrary/foundation/KelvraFontRegistration.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace kelvra {
namespace {

// One row of the colour table. The accessor is kept as a function pointer, not as a colour, so the
// test can call it twice and compare the addresses it returns.
struct ColorToken {
    const char* name;
    const QColor& (*token)();
    // Written as 0xRRGGBB with the alpha byte left at zero, so it can't be compared with
    // QColor::rgba() as it stands.
    QRgb rgb;
};

TEST(KelvraColorsTest, EveryTokenHasItsOpaqueSrgbValue)
{
    const ColorToken tokens[] = {
        {"background", KelvraColors::background, 0x171C1F}, {"surface", KelvraColors::surface, 0x272D31},
        {"surfaceRaised", KelvraColors::surfaceRaised, 0x32393D}, {"backgroundAlt", KelvraColors::backgroundAlt, 0x171C1F},
        {"surfaceAlt", KelvraColors::surfaceAlt, 0x262C30}, {"accentAlt", KelvraColors::accentAlt, 0x22D6C2},
        {"accent", KelvraColors::accent, 0x22D6C2}, {"accentDark", KelvraColors::accentDark, 0x159D90},
        {"textPrimary", KelvraColors::textPrimary, 0xF1F5F9}, {"textSecondary", KelvraColors::textSecondary, 0xB7C0C4},
        {"textTertiary", KelvraColors::textTertiary, 0x8A9499}, {"textMuted", KelvraColors::textMuted, 0x606A6F},
        {"highlight", KelvraColors::highlight, 0x22D6C2}, {"error", KelvraColors::error, 0xFF5D68},
        {"idle", KelvraColors::idle, 0x50585C}, {"connectDeep", KelvraColors::connectDeep, 0x159D90},
        {"connectMid", KelvraColors::connectMid, 0x22D6C2}, {"connectLight", KelvraColors::connectLight, 0x22D6C2},
        {"connect", KelvraColors::connect, 0x22D6C2}, {"disconnectDeep", KelvraColors::disconnectDeep, 0x7F1D1D},
        {"disconnectMid", KelvraColors::disconnectMid, 0xDC2626}, {"disconnect", KelvraColors::disconnect, 0xEF4444},
        {"idleDeep", KelvraColors::idleDeep, 0x334155}, {"idleMid", KelvraColors::idleMid, 0x475569},
        {"success", KelvraColors::success, 0x4ADE80}, {"warning", KelvraColors::warning, 0xFBBF24},
        {"caution", KelvraColors::caution, 0xFB923C}, {"danger", KelvraColors::danger, 0xF87171},
        {"signalInactive", KelvraColors::signalInactive, 0x475569}, {"accentAlt2", KelvraColors::accentAlt2, 0x22D6C2},
        {"accentAlt3", KelvraColors::accentAlt3, 0x22D6C2}, {"panel", KelvraColors::panel, 0x252B2F},
        {"textPrimaryAlt", KelvraColors::textPrimaryAlt, 0xF1F5F9}, {"surfaceDim", KelvraColors::surfaceDim, 0x30373B},
    };
    // Guards the table itself: a row lost in an edit fails here before the loop runs. Adding a row
    // means raising this count too.
    ASSERT_EQ(std::size(tokens), 34u);
    for (const ColorToken& token : tokens) {
        const QColor& color = token.token();
        // The expected colour is rebuilt with alpha 255, because the literals carry none: 0x171C1F
        // splits into 0x17, 0x1C and 0x1F and becomes 0xFF171C1F, which is what rgba() returns for
        // that colour when opaque.
        EXPECT_EQ(color.rgba(), qRgba(qRed(token.rgb), qGreen(token.rgb), qBlue(token.rgb), 255)) << token.name;
        // Plain sRGB: converting to RGB changes nothing.
        EXPECT_EQ(color.convertTo(QColor::Rgb), color) << token.name;
        // Built once: every read hands out the same constant.
        EXPECT_EQ(&color, &token.token()) << token.name;
    }
    // Tokens that share a value stay separate constants.
    EXPECT_NE(&KelvraColors::accent(), &KelvraColors::highlight());
}

struct TypographyToken {
    const char* name;
    const KelvraTextStyle& (*token)();
    int pixelSize;
    int weight; // QFont::Weight
    bool monospacedDigits;
    // Chooses the expected family: the desktop's fixed font when set, Manrope otherwise. The mono
    // row is the one that sets it.
    bool systemMonospaced;
};

TEST(KelvraTypographyTest, EveryTokenHasItsWeightSizeAndVariant)
{
    const TypographyToken tokens[] = {
        {"title", KelvraTypography::title, 22, QFont::DemiBold, false, false},
        {"sectionTitle", KelvraTypography::sectionTitle, 18, QFont::Medium, false, false},
        {"caption", KelvraTypography::caption, 13, QFont::Normal, false, false},
        {"captionAlt", KelvraTypography::captionAlt, 13, QFont::Normal, false, false},
        {"footnote", KelvraTypography::footnote, 13, QFont::Normal, false, false},
        {"body", KelvraTypography::body, 14, QFont::Normal, false, false},
        {"bodyStrong", KelvraTypography::bodyStrong, 14, QFont::Medium, false, false},
        {"bodyLarge", KelvraTypography::bodyLarge, 15, QFont::Normal, false, false},
        {"bodyLargeStrong", KelvraTypography::bodyLargeStrong, 15, QFont::Medium, false, false},
        {"button", KelvraTypography::button, 15, QFont::Medium, false, false},
        {"bodyXLarge", KelvraTypography::bodyXLarge, 16, QFont::Normal, false, false},
        {"rowTitle", KelvraTypography::rowTitle, 16, QFont::Medium, false, false},
        {"rowTitleLarge", KelvraTypography::rowTitleLarge, 17, QFont::Medium, false, false},
        {"subtitle", KelvraTypography::subtitle, 18, QFont::Medium, false, false},
        {"display", KelvraTypography::display, 28, QFont::Medium, false, false},
        {"rowTitleAlt", KelvraTypography::rowTitleAlt, 16, QFont::Medium, false, false},
        {"homeCaption", KelvraTypography::homeCaption, 13, QFont::Light, false, false},
        {"homeDisplay", KelvraTypography::homeDisplay, 28, QFont::Light, false, false},
        {"homeHeadline", KelvraTypography::homeHeadline, 17, QFont::Light, false, false},
        {"homeTitle", KelvraTypography::homeTitle, 18, QFont::Light, false, false},
        {"homeLabel", KelvraTypography::homeLabel, 13, QFont::Light, false, false},
        {"homeBody", KelvraTypography::homeBody, 16, QFont::Light, false, false},
        {"homeMicro", KelvraTypography::homeMicro, 11, QFont::Light, false, false},
        {"homeValue", KelvraTypography::homeValue, 15, QFont::Light, true, false},
        {"homeValueSmall", KelvraTypography::homeValueSmall, 13, QFont::Light, true, false},
        {"dialogTitle", KelvraTypography::dialogTitle, 22, QFont::DemiBold, false, false},
        {"micro", KelvraTypography::micro, 11, QFont::Normal, false, false},
        {"valueStrong", KelvraTypography::valueStrong, 15, QFont::Medium, true, false},
        {"valueSmallStrong", KelvraTypography::valueSmallStrong, 13, QFont::Medium, true, false},
        {"latency", KelvraTypography::latency, 12, QFont::Medium, true, false},
        {"small", KelvraTypography::small, 12, QFont::Normal, false, false},
        {"icon", KelvraTypography::icon, 18, QFont::Normal, false, false},
        {"displayAlt", KelvraTypography::displayAlt, 28, QFont::Medium, false, false},
        {"mono", KelvraTypography::mono, 11, QFont::Normal, false, true},
        {"headline", KelvraTypography::headline, 22, QFont::Medium, false, false},
        {"latencyAlt", KelvraTypography::latencyAlt, 12, QFont::Medium, true, false},
    };
    ASSERT_EQ(std::size(tokens), 36u);
    // Asked from Qt and not spelled out, because the fixed font differs between desktops.
    const QString fixedFamily = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    for (const TypographyToken& token : tokens) {
        const KelvraTextStyle& style = token.token();
        // QFont::pixelSize() returns -1 for a font sized in points, so this also fails when a
        // token is built with a point size.
        EXPECT_EQ(style.font().pixelSize(), token.pixelSize) << token.name;
        EXPECT_EQ(style.font().weight(), token.weight) << token.name;
        EXPECT_EQ(style.monospacedDigits(), token.monospacedDigits) << token.name;
        EXPECT_EQ(style.font().family(), token.systemMonospaced ? fixedFamily : QStringLiteral("Manrope")) << token.name;
        // A second call must return the same object, as for the colours. The next test relies on
        // such stable addresses to tell a second name from a copy.
        EXPECT_EQ(&style, &token.token()) << token.name;
    }
}

// Compares addresses, not values: two tokens with equal size and weight would pass a value check
// even if they were separate objects.
TEST(KelvraTypographyTest, SecondNamesAreTheSameStyle)
{
    EXPECT_EQ(&KelvraTypography::title(), &KelvraTypography::dialogTitle());
    EXPECT_EQ(&KelvraTypography::caption(), &KelvraTypography::captionAlt());
    EXPECT_EQ(&KelvraTypography::caption(), &KelvraTypography::footnote());
    EXPECT_EQ(&KelvraTypography::display(), &KelvraTypography::displayAlt());
    EXPECT_EQ(&KelvraTypography::latency(), &KelvraTypography::latencyAlt());
    // Equal values that are separate tokens stay separate.
    EXPECT_NE(&KelvraTypography::rowTitle(), &KelvraTypography::rowTitleAlt());
    // Both are 16 pixels at Medium, so operator== holds although the addresses differ.
    EXPECT_EQ(KelvraTypography::rowTitle(), KelvraTypography::rowTitleAlt());
}

TEST(KelvraTypographyTest, MonospacedDigitsTakeEqualWidths)
{
    const KelvraTextStyle& value = KelvraTypography::homeValue();
    // Both strings have three digits and the same other characters in the same places, so a
    // difference in width can come from the digits alone.
    const QString ones = QStringLiteral("11.1 MB/s");
    const QString eights = QStringLiteral("88.8 MB/s");
    EXPECT_DOUBLE_EQ(value.horizontalAdvance(ones), value.horizontalAdvance(eights));
    // Manrope's own figures are proportional, which is why the style sets them in cells.
    const KelvraTextStyle plain(value.font());
    // The control for the check above: the same font without the digit variant gives different
    // widths, so the equal widths come from the style and not from a font whose figures already
    // match.
    EXPECT_LT(plain.horizontalAdvance(ones), plain.horizontalAdvance(eights));
}

// Nine weights share seven faces: UltraLight and Thin both give ExtraLight, Heavy and Black both
// give ExtraBold. These names have a hyphen, unlike the resource names such as ManropeRegular used
// further down, so the two forms can't be swapped.
TEST(KelvraFontTest, WeightsMapToTheirFaces)
{
    using W = KelvraFont::Weight;
    const std::pair<W, const char*> faces[] = {
        {W::UltraLight, "Manrope-ExtraLight"}, {W::Thin, "Manrope-ExtraLight"}, {W::Light, "Manrope-Light"},
        {W::Regular, "Manrope-Regular"},       {W::Medium, "Manrope-Medium"},   {W::Semibold, "Manrope-SemiBold"},
        {W::Bold, "Manrope-Bold"},             {W::Heavy, "Manrope-ExtraBold"}, {W::Black, "Manrope-ExtraBold"},
    };
    for (const auto& [weight, face] : faces) {
        EXPECT_EQ(KelvraFont::faceName(weight), QString::fromLatin1(face));
    }
}

// QFont holds what was asked for and QFontInfo what was matched. Going through QFontInfo makes the
// test fail when a face isn't registered and Qt silently picks another one.
TEST(KelvraFontTest, FontsResolveToTheRegisteredManropeFaces)
{
    using W = KelvraFont::Weight;
    // UltraLight and Heavy are left out, as they map to the same faces as Thin and Black. The
    // style names are the ones Qt reports for the match, without the Manrope prefix.
    const std::pair<W, const char*> styles[] = {
        {W::Thin, "ExtraLight"}, {W::Light, "Light"}, {W::Regular, "Regular"}, {W::Medium, "Medium"},
        {W::Semibold, "SemiBold"}, {W::Bold, "Bold"}, {W::Black, "ExtraBold"},
    };
    for (const auto& [weight, style] : styles) {
        const QFont font = KelvraFont::font(KelvraFont::Design::Default, 16, weight);
        const QFontInfo info(font);
        EXPECT_EQ(info.family(), QStringLiteral("Manrope"));
        EXPECT_EQ(info.styleName(), QString::fromLatin1(style));
        EXPECT_EQ(info.pixelSize(), 16);
    }
    // Serif and rounded requests get Manrope too.
    EXPECT_EQ(KelvraFont::font(KelvraFont::Design::Serif, 16, W::Regular), KelvraFont::regular(16));
    EXPECT_EQ(KelvraFont::font(KelvraFont::Design::Rounded, 16, W::Medium), KelvraFont::medium(16));
}

TEST(KelvraFontTest, MonospacedRequestGetsTheSystemFixedFontAndStillRegistersTheFamily)
{
    const QFont mono = KelvraFont::font(KelvraFont::Design::Monospaced, 11, KelvraFont::Weight::Bold);
    EXPECT_EQ(mono.family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    EXPECT_NE(mono.family(), QStringLiteral("Manrope"));
    EXPECT_EQ(mono.pixelSize(), 11);
    EXPECT_EQ(mono.weight(), QFont::Bold);
    // The request ran the one registration, which took from the resources every face the
    // desktop lacks: all seven faces can be drawn with, and no copy is read twice.
    const QStringList lacking = KelvraFontRegistration::facesTheDesktopLacks();
    // A result holds the number of static faces taken in and whether the variable face was used.
    // On a desktop that already has two of the seven, lacking has five names and the expected
    // result is {5, false}.
    const KelvraFontRegistration::Result expected {int(lacking.size()), false};
    EXPECT_EQ(KelvraFontRegistration::ensureRegistered(), expected);
    const QStringList styles = QFontDatabase::styles(QStringLiteral("Manrope"));
    for (const QString& name : KelvraFontRegistration::staticFaceNames()) {
        // mid(7) cuts the seven letters of Manrope, so ManropeExtraLight becomes ExtraLight, the
        // style name the font database lists. All seven must be there, whether they come from the
        // desktop or from the resources.
        EXPECT_TRUE(styles.contains(name.mid(7))) << name.toStdString();
    }
}

TEST(KelvraFontRegistrationTest, TheApplicationCarriesTheSevenStaticFaces)
{
    KelvraFontRegistration::ensureRegistered();
    for (const QString& name : KelvraFontRegistration::staticFaceNames()) {
        // The resource path is the face name plus .ttf, for example :/Fonts/ManropeBold.ttf, so a
        // name in staticFaceNames() and its file have to be renamed together.
        QFile face(QStringLiteral(":/Fonts/") + name + QStringLiteral(".ttf"));
        ASSERT_TRUE(face.open(QIODevice::ReadOnly)) << name.toStdString();
        // A floor on the size in bytes, so an empty or cut-off file doesn't pass merely because it
        // opens.
        EXPECT_GT(face.size(), 50000) << name.toStdString();
    }
    EXPECT_EQ(KelvraFontRegistration::staticFaceNames().size(), 7);
    // Pins both ends of the list, from ExtraLight to ExtraBold; the order of the names between
    // them isn't checked here.
    EXPECT_EQ(KelvraFontRegistration::staticFaceNames().first(), QStringLiteral("ManropeExtraLight"));
    EXPECT_EQ(KelvraFontRegistration::staticFaceNames().last(), QStringLiteral("ManropeExtraBold"));
}

// A resource root laid out like the application's, with only some of the faces.
class FontRootFixture : public ::testing::Test {
protected:
    // Copies a real face out of the resources, so registration has a loadable font to find.
    // QFile::copy() refuses to overwrite, so adding the same face twice to one root fails. A
    // failed ASSERT leaves this helper but not the test that called it.
    void addFace(const QString& root, const QString& name)
    {
        QDir().mkpath(root + QStringLiteral("/Fonts"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(":/Fonts/") + name + QStringLiteral(".ttf"),
                                root + QStringLiteral("/Fonts/") + name + QStringLiteral(".ttf")));
    }
    // Writes arbitrary bytes at a full path, creating the folder first. The QFile closes as it
    // goes out of scope, so the content is written out before the test registers the root.
    void addFile(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QString root(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }

    // Runs the application's own registration first. It doesn't lower the counts below:
    // registerFaces() still reports 7 for a root with seven faces.
    void SetUp() override { KelvraFontRegistration::ensureRegistered(); }

private:
    QTemporaryDir m_dir;
};

TEST_F(FontRootFixture, AllStaticFacesPresentLeavesTheVariableFaceAlone)
{
    const QString full = root(QStringLiteral("full"));
    for (const QString& name : KelvraFontRegistration::staticFaceNames()) {
        addFace(full, name);
    }
    // A loadable font under the variable face's name. The flag staying false then shows that the
    // file was passed over, not that it failed to load.
    QFile::copy(QStringLiteral(":/Fonts/ManropeRegular.ttf"), full + QStringLiteral("/Fonts/Manrope-VariableFont_wght.ttf"));
    const KelvraFontRegistration::Result expected {7, false};
    EXPECT_EQ(KelvraFontRegistration::registerFaces({full}), expected);
}

TEST_F(FontRootFixture, MissingOrBrokenFacesBringInTheVariableFace)
{
    const QString partial = root(QStringLiteral("partial"));
    addFace(partial, QStringLiteral("ManropeRegular"));
    addFace(partial, QStringLiteral("ManropeMedium"));
    addFile(partial + QStringLiteral("/Fonts/ManropeBold.ttf"), QByteArray("not a font at all"));
    // The variable face may sit at the root when the Fonts folder lacks it.
    QFile::copy(QStringLiteral(":/Fonts/ManropeLight.ttf"), partial + QStringLiteral("/Manrope-VariableFont_wght.ttf"));

    // Regular and Medium load, Bold exists but isn't a font, and the other four are absent, so the
    // count is 2. The variable face shows up in the flag and isn't added to the number.
    const KelvraFontRegistration::Result expected {2, true};
    EXPECT_EQ(KelvraFontRegistration::registerFaces({partial}), expected);
}

TEST_F(FontRootFixture, FirstRootWithAFaceSuppliesItAndRepeatedRootsCountOnce)
{
    const QString first = root(QStringLiteral("first"));
    const QString second = root(QStringLiteral("second"));
    addFace(first, QStringLiteral("ManropeRegular"));
    addFace(second, QStringLiteral("ManropeRegular"));
    addFace(second, QStringLiteral("ManropeBold"));

    // Regular comes from first and Bold from second, which makes 2. Counting each file on each
    // visit would give 5: three times Regular from first, then Regular and Bold from second.
    const KelvraFontRegistration::Result expected {2, false};
    EXPECT_EQ(KelvraFontRegistration::registerFaces({first, first, second, first}), expected);
    // This root was never created. A missing folder gives an empty result, not a failure, and with
    // no variable file to find the flag stays false too.
    const KelvraFontRegistration::Result none {0, false};
    EXPECT_EQ(KelvraFontRegistration::registerFaces({root(QStringLiteral("missing"))}), none);
}

} // namespace
} // namespace kelvra
