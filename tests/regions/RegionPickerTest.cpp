// The region picker: its tiles (a table of what each region shows, read back as pixels
// too), the screen's states as the region manager publishes them, picks with the tunnel
// stopped, running and failing to restart, the region texts of every language, and the
// pictures of every state in English, Arabic and Japanese.

#include "tests/regions/RegionTestSupport.h"

#include "ApplicationLibrary/foundation/KelvraAccessibility.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraTextButton.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/localization/KelvraStringCatalog.h"
#include "ApplicationLibrary/regionpicker/KelvraQualityIndicatorView.h"
#include "ApplicationLibrary/regionpicker/KelvraRegionFlagView.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"
#include "ApplicationLibrary/regionpicker/KelvraRegionServerLoadView.h"
#include "ApplicationLibrary/regions/KelvraRegionStorage.h"
#include "ApplicationLibrary/regionpicker/KelvraRegionTile.h"
#include "ApplicationLibrary/regionpicker/KelvraRegionView.h"
#include "ApplicationLibrary/regionpicker/KelvraSignalBarsView.h"
#include "Library/core/DomainError.h"
#include "Library/storage/UserDefaults.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

namespace kelvra {
namespace {

using namespace std::chrono_literals;
using namespace kelvra::test;

// Groups the pictures of these tests under the one name "regions", so a caller only has to pick a
// name that differs by state and language.
void save(const QImage& image, const QString& name)
{
    keepPicture(image, QStringLiteral("regions"), name);
}

// Compares channel by channel with a tolerance of 3, because blended and painted colours are
// rounded: 120 against 123 matches, 120 against 124 does not. Alpha is not looked at, and the QRgb
// that QImage::pixel() returns loses its alpha on conversion to QColor anyway.
bool close(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 && std::abs(a.blue() - b.blue()) <= 3;
}

// Builds the region that the tile and flag tests start from. The id is fixed to de-1, which the
// object names checked below depend on, and the region is available. A case that needs something
// else changes its own copy afterwards.
KelvraRegionItem item(KelvraConnectionQuality quality, std::optional<qint64> latency = std::nullopt, std::optional<QString> status = std::nullopt)
{
    KelvraRegionItem region;
    region.server.id = QStringLiteral("de-1");
    region.countryCode = QStringLiteral("de");
    region.countryName = QStringLiteral("Germany");
    region.flagEmoji = QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA");
    region.quality = quality;
    region.latencyMs = latency;
    // Without a status the field keeps its default, so a case can tell a region with no diagnosis
    // from one that has a particular diagnosis.
    if (status) {
        region.latencyDiagnosticStatus = KelvraLatencyStatus::fromText(std::move(*status));
    }
    region.available = true;
    return region;
}

// Runs one table of regions through the same checks. Each row is built as a fresh tile, rendered,
// compared by its properties, read back as pixels and finally clicked, so a new kind of region
// needs only a new row.
TEST(RegionTile, WhatEachRegionShows)
{
    // The expected texts are written with a decimal point, as in "250.0 Mbps", so the default
    // locale is pinned here and set back to the system's at the end. The checks in between are
    // EXPECT, which do not leave the test early, so a failed one still reaches that reset.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const KelvraRegionStrings strings = KelvraStringCatalog::strings(KelvraLanguage::en).region;
    // One row: the region and the two flags given to the tile, followed by what it must show. The
    // fields bars and grey are compared only when spinner is false, light is the level of the load
    // light, and value is the accessible value of the whole tile.
    struct Case {
        const char* name;
        KelvraRegionItem region;
        bool selected, enabled;
        bool spinner;
        int bars;
        bool grey;
        QString latency;
        QString traffic;
        int light;
        QString value;
    };
    // Used twice: as a table row, where a missing emoji must not disturb the rest of the tile, and
    // after the loop, where the flag view must fall back to the country code.
    KelvraRegionItem plainFlag = item(KelvraConnectionQuality::good, 120);
    plainFlag.flagEmoji.reset();
    KelvraRegionItem loaded = item(KelvraConnectionQuality::excellent, 40);
    loaded.server.serverLoadMbps = 250;
    // A negative load counts as no data: -3 must give the dash and light level 0, not "-3.0 Mbps".
    // The same row is selected and disabled at once, to show that the value "selected" does not
    // depend on the tile being enabled.
    KelvraRegionItem negative = item(KelvraConnectionQuality::medium, 900);
    negative.server.serverLoadMbps = -3;
    // Quality and availability are separate fields, so both are set to describe a region that
    // cannot be used.
    KelvraRegionItem unavailable = item(KelvraConnectionQuality::unavailable);
    unavailable.available = false;
    // The first two rows share the quality "checking" and differ only in the status:
    // probe_unmeasured_timeout replaces the spinner with grey bars while the latency text stays
    // "…". The qualities slow, medium, good and excellent light 1, 2, 3 and 4 bars, whether or not
    // a latency is known.
    const QList<Case> cases {
        { "checking", item(KelvraConnectionQuality::checking), false, true, true, 0, false, "…", "Traffic: —", 0, "available" },
        { "checking, unmeasured", item(KelvraConnectionQuality::checking, std::nullopt, "probe_unmeasured_timeout"), false, true, false, 0, true,
            "…", "Traffic: —", 0, "available" },
        { "120 ms good", item(KelvraConnectionQuality::good, 120), false, true, false, 3, false, "120 ms", "Traffic: —", 0, "available" },
        { "interceptor", item(KelvraConnectionQuality::medium, std::nullopt, "tcp_interceptor_suspected"), false, true, false, 2, false,
            "Reachable", "Traffic: —", 0, "available" },
        { "unavailable", unavailable, false, false, false, 0, true, "Unavailable", "Traffic: —", 0, "unavailable" },
        { "no latency", item(KelvraConnectionQuality::slow), false, true, false, 1, false, "—", "Traffic: —", 0, "available" },
        { "no flag emoji", plainFlag, false, true, false, 3, false, "120 ms", "Traffic: —", 0, "available" },
        { "250 Mbit/s, selected", loaded, true, true, false, 4, false, "40 ms", "Traffic: 250.0 Mbps", 2, "selected" },
        { "negative load, selected while disabled", negative, true, false, false, 2, false, "900 ms", "Traffic: —", 0, "selected" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the tile because the tile's callback holds a reference to it. The count
        // starts at zero for each row.
        int presses = 0;
        KelvraRegionTile tile(c.region, strings, c.selected, c.enabled, [&presses] { ++presses; });
        // The readbacks below use tile coordinates directly as image coordinates, so they need a
        // picture of the tile at one image pixel per widget unit.
        const QImage image = renderWidget(tile, QSize(520, tile.height()));
        // A disabled tile shows faded over the picker's background: what it shows, and that a
        // press would do nothing.
        const auto seen = [&c, &image](const QColor& color) {
            // The corner pixel stands for the background, so nothing of the tile's own content may
            // be drawn there.
            const QColor background = image.pixelColor(0, 0);
            const qreal share = c.enabled ? 1.0 : KelvraRegionTile::disabledOpacity;
            // Mixes the colour with the background in the proportion of the opacity. With a share
            // of 0.4, say, a channel of 1.0 over a background of 0.1 is expected as 0.4 + 0.06 =
            // 0.46. An enabled tile has a share of 1, which leaves the colour unchanged.
            return QColor::fromRgbF(float(color.redF() * share + background.redF() * (1 - share)),
                float(color.greenF() * share + background.greenF() * (1 - share)), float(color.blueF() * share + background.blueF() * (1 - share)));
        };
        // Turns the row's name into a file name: "250 Mbit/s, selected" becomes
        // "tile-250-Mbits-selected-en". The slash has to go because it would be read as a
        // directory separator.
        save(image, QStringLiteral("tile-") + QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('-')).remove(QLatin1Char(',')).remove(QLatin1Char('/')) + QStringLiteral("-en"));
        EXPECT_EQ(tile.objectName(), QStringLiteral("kelvra.region.item.de-1"));
        EXPECT_EQ(tile.quality()->showsSpinner(), c.spinner);
        // While the spinner shows, the bars say nothing, so their count and colour are left
        // unchecked.
        if (!c.spinner) {
            EXPECT_EQ(tile.quality()->bars()->activeBars(), c.bars);
            EXPECT_EQ(tile.quality()->bars()->allGrey(), c.grey);
            // The first bar, read back: accent on the selected tile, grey when none is lit.
            KelvraSignalBarsView* bars = tile.quality()->bars();
            // barRect() is in the coordinates of the bars view, so its centre is moved by that
            // view's position in the tile before it is used on the tile's picture.
            const QPointF centre = bars->barRect(0).center() + QPointF(bars->mapTo(&tile, QPoint()));
            // The order of the conditions matters: with no bar lit, or with all of them grey, the
            // first bar is grey even on a selected tile. Only after that does the selection decide
            // between accent and the normal text colour.
            const QColor expected = c.bars == 0 || c.grey ? KelvraColors::signalInactive()
                : c.selected                            ? KelvraColors::accent()
                                                        : KelvraColors::textPrimary();
            EXPECT_TRUE(close(image.pixel(int(centre.x()), int(centre.y())), seen(expected)));
        }
        EXPECT_EQ(tile.latency()->text(), c.latency);
        // The accessible value must repeat the visible text, so that a screen reader says the same
        // as the tile shows.
        EXPECT_EQ(KelvraAccessibility::value(*tile.latency()), c.latency);
        EXPECT_EQ(tile.latency()->objectName(), QStringLiteral("kelvra.region.latency.de-1"));
        EXPECT_EQ(tile.trafficGroup()->toolTip(), c.traffic);
        EXPECT_EQ(tile.load()->level(), c.light);
        EXPECT_EQ(KelvraAccessibility::value(tile), c.value);
        EXPECT_EQ(tile.name()->color(), c.selected ? KelvraColors::accent() : KelvraColors::textPrimary());
        // The marker column: the accent bar only on the selected tile.
        const QPoint marker = tile.marker()->mapTo(&tile, QPoint(1, tile.marker()->height() / 2));
        // Comparing the match with c.selected checks both directions: the accent must be there on
        // a selected tile and must be absent on the others. The point is one unit in from the
        // marker's left edge, at half its height.
        EXPECT_EQ(close(image.pixel(marker), seen(KelvraColors::accent())), c.selected);
        // The light, read back: grey without data.
        const QPoint light = tile.load()->mapTo(&tile, tile.load()->rect().center());
        // Also checked both ways: level 0 must be painted in the inactive grey, and a level above
        // 0 must not be.
        EXPECT_EQ(close(image.pixel(light), seen(KelvraColors::signalInactive())), c.light == 0);
        // The name, read back: in full on an enabled tile, faded on a disabled one.
        const QColor name = c.selected ? KelvraColors::accent() : KelvraColors::textPrimary();
        const QRect nameArea(tile.name()->mapTo(&tile, QPoint()), tile.name()->size());
        // Glyph edges are blended with the background, so no single pixel can be relied on to have
        // the text colour. The brightest one in the label's area stands for a fully covered
        // stroke, which holds only as long as the text is lighter than what is behind it.
        int strongest = 0;
        // The loops include bottom() and right(), since QRect counts those as the last row and
        // column inside the rectangle.
        for (int y = nameArea.top(); y <= nameArea.bottom(); ++y) {
            for (int x = nameArea.left(); x <= nameArea.right(); ++x) {
                strongest = std::max(strongest, qGray(image.pixel(x, y)));
            }
        }
        // A tolerance of 6 grey levels allows for strokes too thin to cover a whole pixel. A
        // disabled tile is compared with the faded colour, so a name left at full strength fails.
        EXPECT_NEAR(strongest, qGray(seen(name).rgb()), 6);
        // Comes last, so that a press cannot change the state that the checks above look at.
        QTest::mouseClick(&tile, Qt::LeftButton);
        EXPECT_EQ(presses, c.enabled ? 1 : 0);
    }
    KelvraRegionFlagView flag(plainFlag);
    // With no emoji the view reports an empty flag and the country code in capitals, "de" becoming
    // "DE".
    EXPECT_TRUE(flag.flag().isEmpty());
    EXPECT_EQ(flag.code(), QStringLiteral("DE"));
    QLocale::setDefault(QLocale::system());
}

// A flag drawn once is kept as a picture: a second view of it, and the first one drawn again,
// show the same flag, and another flag is not taken for it.
TEST(RegionFlag, AKeptFlagDrawsAsTheFirstDrawingDid)
{
    // Every call makes a new view, so equal pictures cannot come from one widget keeping its own
    // drawing. The country code stays "de" for both flags, which leaves the emoji as the only
    // difference between them.
    const auto drawn = [](const QString& emoji) {
        KelvraRegionItem region = item(KelvraConnectionQuality::good);
        region.flagEmoji = emoji;
        KelvraRegionFlagView view(region);
        return view.grab().toImage();
    };
    const QString germany = QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA");
    const QString japan = QString::fromUtf8("\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5");
    const QImage first = drawn(germany);
    // Counts the pixels that differ from the corner. A picture of 40 by 20, for instance, has 800
    // pixels and needs more than 200 of them painted. This rules out a blank drawing, which would
    // compare equal to another blank one.
    int painted = 0;
    for (int y = 0; y < first.height(); ++y) {
        for (int x = 0; x < first.width(); ++x) {
            painted += first.pixel(x, y) != first.pixel(0, 0) ? 1 : 0;
        }
    }
    EXPECT_GT(painted, first.width() * first.height() / 4);
    EXPECT_EQ(drawn(germany), first);
    EXPECT_NE(drawn(japan), first);
}

// The region texts of every language against the design's table.
TEST(RegionTexts, EveryLanguage)
{
    using Fields = std::array<QString, 15>;
    // The order of the rows matters below: row 0 serves as the English reference and row 2 as the
    // expectation for zhHant. Within a row the texts stand in the order in which the lambda fields
    // lists them.
    const QList<std::pair<KelvraLanguage, Fields>> complete {
// en, ru, zh-Hans (zh-Hant), ja: every field.
    { KelvraLanguage::en, { QStringLiteral("Region"), QStringLiteral("Checking…"), QStringLiteral("Refresh"), QStringLiteral("Excellent"), QStringLiteral("Good"), QStringLiteral("Medium"), QStringLiteral("Slow"), QStringLiteral("Reachable"), QStringLiteral("Unavailable"), QStringLiteral("No servers available"), QStringLiteral("ms"), QStringLiteral("Showing last available data. Could not refresh the server list."), QStringLiteral("Ready to connect"), QStringLiteral("Select region"), QStringLiteral("No available servers") } },
    { KelvraLanguage::ru, { QStringLiteral("Выбор региона"), QStringLiteral("Проверка…"), QStringLiteral("Обновить"), QStringLiteral("Отлично"), QStringLiteral("Хорошо"), QStringLiteral("Средне"), QStringLiteral("Медленно"), QStringLiteral("Доступен"), QStringLiteral("Недоступно"), QStringLiteral("Нет доступных серверов"), QStringLiteral("мс"), QStringLiteral("Показаны последние доступные данные. Не удалось обновить список серверов."), QStringLiteral("Готово к подключению"), QStringLiteral("Выберите регион"), QStringLiteral("Нет доступных серверов") } },
    { KelvraLanguage::zh, { QStringLiteral("选择地区"), QStringLiteral("检测中…"), QStringLiteral("刷新"), QStringLiteral("极佳"), QStringLiteral("良好"), QStringLiteral("一般"), QStringLiteral("较慢"), QStringLiteral("可连接"), QStringLiteral("不可用"), QStringLiteral("暂无可用服务器"), QStringLiteral("毫秒"), QStringLiteral("显示上次可用数据，无法刷新服务器列表。"), QStringLiteral("准备连接"), QStringLiteral("选择地区"), QStringLiteral("没有可用服务器") } },
    { KelvraLanguage::ja, { QStringLiteral("地域"), QStringLiteral("確認しています…"), QStringLiteral("更新"), QStringLiteral("非常に良い"), QStringLiteral("良い"), QStringLiteral("普通"), QStringLiteral("遅い"), QStringLiteral("Reachable"), QStringLiteral("利用不可"), QStringLiteral("利用できるサーバーがありません"), QStringLiteral("ミリ秒"), QStringLiteral("前回取得した情報を表示しています。サーバー一覧を更新できませんでした。"), QStringLiteral("接続できます"), QStringLiteral("地域を選択"), QStringLiteral("利用できるサーバーがありません") } },
    };
    // Fixes the position of every text: 0 is the title, 1 checking, 2 recheck, 3 to 6 the four
    // qualities, 7 reachable, 8 unavailable, and 9 to 14 the remaining messages. The tables and
    // the index list further down rely on this order, so a change here has to be made there too.
    const auto fields = [](const KelvraRegionStrings& s) {
        return Fields { s.title, s.checking, s.recheck, s.excellent, s.good, s.medium, s.slow, s.reachableQuality, s.unavailableQuality,
            s.noServersAvailable, s.milliseconds, s.profilesShowingCached, s.readyToConnect, s.selectRegion, s.noAvailableServers };
    };
    for (const auto& [language, expected] : complete) {
        SCOPED_TRACE(language.rawValue().toStdString());
        EXPECT_EQ(fields(KelvraStringCatalog::strings(language).region), expected);
    }
    // Traditional Chinese is expected to give the same region texts as the zh row, in all fifteen
    // fields.
    EXPECT_EQ(fields(KelvraStringCatalog::strings(KelvraLanguage::zhHant).region), complete[2].second);

    using Seven = std::array<QString, 7>;
    // These languages translate only seven of the fifteen fields, listed as title, recheck,
    // excellent, good, medium, slow and unavailable.
    const QList<std::pair<KelvraLanguage, Seven>> translated {
    { KelvraLanguage::es, { QStringLiteral("Región"), QStringLiteral("Actualizar"), QStringLiteral("Excelente"), QStringLiteral("Buena"), QStringLiteral("Media"), QStringLiteral("Lenta"), QStringLiteral("No disponible") } },
    { KelvraLanguage::pt, { QStringLiteral("Região"), QStringLiteral("Atualizar"), QStringLiteral("Excelente"), QStringLiteral("Boa"), QStringLiteral("Média"), QStringLiteral("Lenta"), QStringLiteral("Indisponível") } },
    { KelvraLanguage::de, { QStringLiteral("Region"), QStringLiteral("Aktualisieren"), QStringLiteral("Ausgezeichnet"), QStringLiteral("Gut"), QStringLiteral("Mittel"), QStringLiteral("Langsam"), QStringLiteral("Nicht verfügbar") } },
    { KelvraLanguage::fr, { QStringLiteral("Région"), QStringLiteral("Actualiser"), QStringLiteral("Excellente"), QStringLiteral("Bonne"), QStringLiteral("Moyenne"), QStringLiteral("Lente"), QStringLiteral("Indisponible") } },
    { KelvraLanguage::it, { QStringLiteral("Regione"), QStringLiteral("Aggiorna"), QStringLiteral("Eccellente"), QStringLiteral("Buona"), QStringLiteral("Media"), QStringLiteral("Lenta"), QStringLiteral("Non disponibile") } },
    { KelvraLanguage::ko, { QStringLiteral("지역"), QStringLiteral("새로고침"), QStringLiteral("매우 좋음"), QStringLiteral("좋음"), QStringLiteral("보통"), QStringLiteral("느림"), QStringLiteral("사용할 수 없음") } },
    { KelvraLanguage::ar, { QStringLiteral("المنطقة"), QStringLiteral("تحديث"), QStringLiteral("ممتاز"), QStringLiteral("جيد"), QStringLiteral("متوسط"), QStringLiteral("بطيء"), QStringLiteral("غير متاح") } },
    { KelvraLanguage::hi, { QStringLiteral("क्षेत्र"), QStringLiteral("रीफ़्रेश"), QStringLiteral("उत्कृष्ट"), QStringLiteral("अच्छा"), QStringLiteral("मध्यम"), QStringLiteral("धीमा"), QStringLiteral("अनुपलब्ध") } },
    { KelvraLanguage::bn, { QStringLiteral("অঞ্চল"), QStringLiteral("রিফ্রেশ"), QStringLiteral("চমৎকার"), QStringLiteral("ভালো"), QStringLiteral("মাঝারি"), QStringLiteral("ধীর"), QStringLiteral("অনুপলব্ধ") } },
    { KelvraLanguage::id, { QStringLiteral("Wilayah"), QStringLiteral("Muat ulang"), QStringLiteral("Sangat baik"), QStringLiteral("Baik"), QStringLiteral("Sedang"), QStringLiteral("Lambat"), QStringLiteral("Tidak tersedia") } },
    { KelvraLanguage::ms, { QStringLiteral("Rantau"), QStringLiteral("Muat semula"), QStringLiteral("Cemerlang"), QStringLiteral("Baik"), QStringLiteral("Sederhana"), QStringLiteral("Perlahan"), QStringLiteral("Tidak tersedia") } },
    { KelvraLanguage::vi, { QStringLiteral("Khu vực"), QStringLiteral("Làm mới"), QStringLiteral("Xuất sắc"), QStringLiteral("Tốt"), QStringLiteral("Trung bình"), QStringLiteral("Chậm"), QStringLiteral("Không khả dụng") } },
    { KelvraLanguage::th, { QStringLiteral("ภูมิภาค"), QStringLiteral("รีเฟรช"), QStringLiteral("ยอดเยี่ยม"), QStringLiteral("ดี"), QStringLiteral("ปานกลาง"), QStringLiteral("ช้า"), QStringLiteral("ไม่พร้อมใช้งาน") } },
    { KelvraLanguage::tr, { QStringLiteral("Bölge"), QStringLiteral("Yenile"), QStringLiteral("Mükemmel"), QStringLiteral("İyi"), QStringLiteral("Orta"), QStringLiteral("Yavaş"), QStringLiteral("Kullanılamıyor") } },
    { KelvraLanguage::fa, { QStringLiteral("منطقه"), QStringLiteral("تازهسازی"), QStringLiteral("عالی"), QStringLiteral("خوب"), QStringLiteral("متوسط"), QStringLiteral("کند"), QStringLiteral("در دسترس نیست") } },
    { KelvraLanguage::pl, { QStringLiteral("Region"), QStringLiteral("Odśwież"), QStringLiteral("Doskonała"), QStringLiteral("Dobra"), QStringLiteral("Średnia"), QStringLiteral("Wolna"), QStringLiteral("Niedostępna") } },
    { KelvraLanguage::nl, { QStringLiteral("Regio"), QStringLiteral("Vernieuwen"), QStringLiteral("Uitstekend"), QStringLiteral("Goed"), QStringLiteral("Gemiddeld"), QStringLiteral("Traag"), QStringLiteral("Niet beschikbaar") } },
    { KelvraLanguage::uk, { QStringLiteral("Регіон"), QStringLiteral("Оновити"), QStringLiteral("Відмінна"), QStringLiteral("Хороша"), QStringLiteral("Середня"), QStringLiteral("Повільна"), QStringLiteral("Недоступна") } },
    { KelvraLanguage::ro, { QStringLiteral("Regiune"), QStringLiteral("Reîmprospătare"), QStringLiteral("Excelentă"), QStringLiteral("Bună"), QStringLiteral("Medie"), QStringLiteral("Lentă"), QStringLiteral("Indisponibilă") } },
    { KelvraLanguage::cs, { QStringLiteral("Oblast"), QStringLiteral("Obnovit"), QStringLiteral("Výborná"), QStringLiteral("Dobrá"), QStringLiteral("Střední"), QStringLiteral("Pomalá"), QStringLiteral("Nedostupná") } },
    { KelvraLanguage::el, { QStringLiteral("Περιοχή"), QStringLiteral("Ανανέωση"), QStringLiteral("Εξαιρετική"), QStringLiteral("Καλή"), QStringLiteral("Μέτρια"), QStringLiteral("Αργή"), QStringLiteral("Μη διαθέσιμη") } },
    { KelvraLanguage::he, { QStringLiteral("אזור"), QStringLiteral("רענון"), QStringLiteral("מצוין"), QStringLiteral("טוב"), QStringLiteral("בינוני"), QStringLiteral("איטי"), QStringLiteral("לא זמין") } },
    { KelvraLanguage::sv, { QStringLiteral("Region"), QStringLiteral("Uppdatera"), QStringLiteral("Utmärkt"), QStringLiteral("Bra"), QStringLiteral("Medel"), QStringLiteral("Långsam"), QStringLiteral("Inte tillgänglig") } },
    { KelvraLanguage::no, { QStringLiteral("Region"), QStringLiteral("Oppdater"), QStringLiteral("Utmerket"), QStringLiteral("God"), QStringLiteral("Middels"), QStringLiteral("Treg"), QStringLiteral("Ikke tilgjengelig") } },
    { KelvraLanguage::da, { QStringLiteral("Område"), QStringLiteral("Opdater"), QStringLiteral("Fremragende"), QStringLiteral("God"), QStringLiteral("Middel"), QStringLiteral("Langsom"), QStringLiteral("Ikke tilgængelig") } },
    { KelvraLanguage::fi, { QStringLiteral("Alue"), QStringLiteral("Päivitä"), QStringLiteral("Erinomainen"), QStringLiteral("Hyvä"), QStringLiteral("Keskitaso"), QStringLiteral("Hidas"), QStringLiteral("Ei käytettävissä") } },
    { KelvraLanguage::hu, { QStringLiteral("Régió"), QStringLiteral("Frissítés"), QStringLiteral("Kiváló"), QStringLiteral("Jó"), QStringLiteral("Közepes"), QStringLiteral("Lassú"), QStringLiteral("Nem érhető el") } },
    { KelvraLanguage::sk, { QStringLiteral("Región"), QStringLiteral("Obnoviť"), QStringLiteral("Vynikajúce"), QStringLiteral("Dobré"), QStringLiteral("Stredné"), QStringLiteral("Pomalé"), QStringLiteral("Nedostupné") } },
    { KelvraLanguage::fil, { QStringLiteral("Rehiyon"), QStringLiteral("I-refresh"), QStringLiteral("Napakahusay"), QStringLiteral("Maganda"), QStringLiteral("Katamtaman"), QStringLiteral("Mabagal"), QStringLiteral("Hindi available") } },
    { KelvraLanguage::ur, { QStringLiteral("علاقہ"), QStringLiteral("تازہ کریں"), QStringLiteral("بہترین"), QStringLiteral("اچھی"), QStringLiteral("درمیانی"), QStringLiteral("سست"), QStringLiteral("دستیاب نہیں") } },
    };
    const Fields english = complete[0].second;
    for (const auto& [language, expected] : translated) {
        SCOPED_TRACE(language.rawValue().toStdString());
        const KelvraStrings strings = KelvraStringCatalog::strings(language);
        const KelvraRegionStrings& s = strings.region;
        EXPECT_EQ((Seven { s.title, s.recheck, s.excellent, s.good, s.medium, s.slow, s.unavailableQuality }), expected);
        // The picker's title and the menu entry are separate strings in the catalog, and must not
        // drift apart.
        EXPECT_EQ(s.title, strings.menuRegion);
        // Checks the untranslated fields by elimination: the seven translated positions are
        // overwritten with English, and the whole array must then equal the English one. A
        // translated "Checking…" at position 1 would survive the overwriting and fail the
        // comparison.
        Fields kept = fields(s);
        // The positions in fields() of the seven texts in Seven, in the same order.
        for (const int translatedField : { 0, 2, 3, 4, 5, 6, 8 }) {
            kept[translatedField] = english[translatedField];
        }
        EXPECT_EQ(kept, english) << "the other eight fields stay English";
    }
    EXPECT_EQ(KelvraStringCatalog::strings(KelvraLanguage::fil).region.title, QStringLiteral("Rehiyon"));
    // A language with a partial translation gives the English text for a field it lacks, not an
    // empty one.
    EXPECT_EQ(KelvraStringCatalog::strings(KelvraLanguage::fil).region.checking, QStringLiteral("Checking…"));
    // Japanese has its own texts for the other fields, but this one is expected in English.
    EXPECT_EQ(KelvraStringCatalog::strings(KelvraLanguage::ja).region.reachableQuality, QStringLiteral("Reachable"));
}

// A picker over a region manager of the fixture service, shown off screen.
class Picker {
public:
    // The fixture must outlive the picker, which keeps a reference to its manager and passes on
    // the address of its tunnel. The callback captures this, so the picker has to stay where it
    // was built. The short limits keep a reconnect that never finishes from holding up the tests.
    explicit Picker(RegionFixture& fixture)
        : manager(fixture.manager())
        , view(KelvraStringCatalog::strings(KelvraLanguage::current()), manager, &fixture.tunnel, [this] { ++backs; },
              KelvraReconnectHelper::Limits { .deadline = 2s, .pollInterval = 20ms, .restartLimit = 5s })
    {
        // Called for its effect and not for the picture: the visibility checks in the tests need a
        // view whose parents are shown.
        renderWidget(view, QSize(560, 680));
    }

    KelvraRegionManager& manager;
    // How often the view has asked to be closed. It stands before view because members are
    // initialised in the order of declaration, and the view's callback writes to it.
    int backs = 0;
    KelvraRegionView view;
};

// Three separate scopes, each with its own fixture and picker, so that a cached list or an error
// from one cannot reach the next: first loading and empty, then a failed load, then measuring,
// settled and cached.
TEST(RegionView, ContentStatesFollowTheManager)
{
    {
        RegionFixture fixture;
        fixture.server.setHandler([](const FixtureRequest& request) -> std::optional<FixtureResponse> {
            if (request.path == kServersPath) {
                // Keeps the request open for 1.5 seconds, long enough to see and picture the
                // loading state, and well inside the 10 seconds that the next wait allows.
                QThread::msleep(1500);
                return FixtureResponse::json(200, serverList({}));
            }
            return std::nullopt;
        });
        Picker picker(fixture);
        ASSERT_TRUE(waitUntil([&] { return picker.manager.isLoading(); }));
        EXPECT_EQ(picker.view.content(), KelvraRegionView::Content::loading);
        save(renderWidget(picker.view, QSize(560, 680)), QStringLiteral("picker-loading-en"));
        ASSERT_TRUE(waitUntil([&] { return isSettled(picker.manager) && !picker.manager.isLoading(); }, 10s));
        // A successful answer with no servers is its own state with its own text, and not an
        // error.
        EXPECT_EQ(picker.view.content(), KelvraRegionView::Content::empty);
        EXPECT_EQ(picker.view.emptyText()->text(), QStringLiteral("No servers available"));
        save(renderWidget(picker.view, QSize(560, 680)), QStringLiteral("picker-empty-en"));
    }
    {
        RegionFixture fixture;
        fixture.server.on("GET", kServersPath, FixtureResponse::json(500, R"({"error":"down"})"));
        Picker picker(fixture);
        ASSERT_TRUE(waitUntil([&] { return isSettled(picker.manager) && picker.manager.loadError(); }, 10s));
        EXPECT_EQ(picker.view.content(), KelvraRegionView::Content::loadError);
        // Compared with what the manager published, so the wording of the error can change without
        // touching this test.
        EXPECT_EQ(picker.view.errorText()->text(), *picker.manager.loadError());
        EXPECT_EQ(picker.view.errorText()->color(), KelvraColors::error());
        const QRect error = QRect(picker.view.errorText()->mapTo(&picker.view, QPoint()), picker.view.errorText()->size());
        // The text must keep a margin of 24 on both sides: in a view 560 wide it has to lie
        // between 24 and 536, however long the message is.
        EXPECT_GE(error.left(), 24);
        EXPECT_LE(error.right(), picker.view.width() - 24);
        save(renderWidget(picker.view, QSize(560, 680)), QStringLiteral("picker-error-en"));
    }
    {
        RegionFixture fixture;
        // The answers are meant to be used in order: the list for the first load, then the failure
        // for the refresh that the click below starts.
        fixture.server.on("GET", kServersPath,
            QList<FixtureResponse> { FixtureResponse::json(200, serverList(kPickerServers)), FixtureResponse::json(500, R"({"error":"down"})") });
        // Held before the picker exists, so that the measurement cannot finish before the
        // measuring state has been checked. Without the hold, the wait below could miss it.
        fixture.probe.hold();
        Picker picker(fixture);
        ASSERT_TRUE(waitUntil([&] { return picker.manager.isMeasuring() && picker.manager.regions().size() == 3; }, 10s));
        EXPECT_EQ(picker.view.content(), KelvraRegionView::Content::list);
        EXPECT_EQ(picker.view.recheckButton()->title(), QStringLiteral("Checking…"));
        EXPECT_FALSE(picker.view.recheckButton()->isEnabled());
        // No region can be picked while the measurement runs, and the button that would start
        // another one is disabled as well.
        for (KelvraRegionTile* tile : picker.view.tiles()) {
            EXPECT_FALSE(tile->isEnabled()) << tile->objectName().toStdString();
        }
        EXPECT_FALSE(picker.view.cachedNote()->isVisible());
        save(renderWidget(picker.view, QSize(560, 680)), QStringLiteral("picker-measuring-en"));
        fixture.probe.release();
        ASSERT_TRUE(waitUntil([&] { return isSettled(picker.manager); }, 10s));
        EXPECT_EQ(picker.view.recheckButton()->title(), QStringLiteral("Refresh"));
        EXPECT_TRUE(picker.view.recheckButton()->isEnabled());
        EXPECT_EQ(KelvraAccessibility::value(*picker.view.recheckButton()), picker.manager.latencyRefreshState().text());

        // A refresh that fails keeps the list and says it may be old.
        QTest::mouseClick(picker.view.recheckButton(), Qt::LeftButton);
        // The wait asks for the cached flag too, because the manager may still look settled from
        // the first load just after the click.
        ASSERT_TRUE(waitUntil([&] { return picker.manager.usingCachedProfiles() && isSettled(picker.manager); }, 10s));
        EXPECT_TRUE(picker.view.cachedNote()->isVisible());
        EXPECT_EQ(picker.view.content(), KelvraRegionView::Content::list);
        EXPECT_EQ(KelvraAccessibility::value(*picker.view.recheckButton()), picker.manager.latencyRefreshState().text());
        save(renderWidget(picker.view, QSize(560, 680)), QStringLiteral("picker-cached-en"));
    }
}

// The second answer leaves out the first server, so three tiles become two. A region that stays
// must keep its tile object, and one that is gone must lose its tile.
TEST(RegionView, TilesAreFedInPlaceAndFollowTheListsIds)
{
    RegionFixture fixture;
    fixture.server.on("GET", kServersPath,
        QList<FixtureResponse> { FixtureResponse::json(200, serverList(kPickerServers)), FixtureResponse::json(200, serverList(kPickerServers.mid(1))) });
    Picker picker(fixture);
    ASSERT_TRUE(waitUntil([&] { return isSettled(picker.manager) && picker.view.tiles().size() == 3; }, 10s));
    KelvraRegionTile* france = picker.view.tile(QStringLiteral("fr-1"));
    ASSERT_TRUE(france);
    EXPECT_EQ(france->latency()->text(), QStringLiteral("100 ms"));
    await(picker.manager.refresh());
    ASSERT_TRUE(waitUntil([&] { return isSettled(picker.manager); }, 10s));
    EXPECT_EQ(picker.view.tiles().size(), 2);
    // Compares addresses and does not read through the old pointer first, so a tile that was
    // rebuilt shows up as a failed check.
    EXPECT_EQ(picker.view.tile(QStringLiteral("fr-1")), france) << "the same tile, fed the new item";
    EXPECT_FALSE(picker.view.tile(QStringLiteral("de-1")));
}

// The steps build on one another in a single picker: the count of closings goes 0, 1, 2 and then
// stays at 2, and each pick starts from the region that the step before left selected.
TEST(RegionView, PicksWithTheTunnelStoppedRunningOrFailingToRestart)
{
    RegionFixture fixture;
    fixture.server.on("GET", kServersPath, FixtureResponse::json(200, serverList(kPickerServers)));
    Picker picker(fixture);
    // Waits for the prepared profile, because a tap on the selected region does nothing only when
    // its preparation succeeded. The test after this one covers the other case.
    ASSERT_TRUE(waitUntil([&] { return isSettled(picker.manager) && picker.manager.profileReady(); }, 10s));
    const QString first = picker.manager.selectedRegion()->server.id;

    // The selected region again: nothing.
    QTest::mouseClick(picker.view.tile(first), Qt::LeftButton);
    // Gives queued work a chance to run, since the next checks are that nothing happened.
    QApplication::processEvents();
    EXPECT_EQ(picker.backs, 0);
    EXPECT_FALSE(picker.view.selecting());

    // Stopped: the pick is stored and prepared, and the screen closes.
    const QString second = first == QLatin1String("fr-1") ? QStringLiteral("jp-1") : QStringLiteral("fr-1");
    QTest::mouseClick(picker.view.tile(second), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return picker.backs == 1; }, 10s));
    EXPECT_EQ(picker.manager.selectedRegion()->server.id, second);
    EXPECT_EQ(picker.manager.preparedProfileId(), second);
    EXPECT_GE(indexOf(QStringLiteral("[region] region_profile_import_success")), 0);
    // Reads the stored setting itself, so a choice held only in memory would fail.
    EXPECT_EQ(UserDefaults::suite(KelvraRegionStorage::suiteName).string(KelvraRegionStorage::selectedRegionIDKey), second);
    EXPECT_FALSE(picker.view.selecting());

    // Running: the tunnel is restarted with the region's reason.
    fixture.tunnel.setInstalled(true);
    await(fixture.tunnel.load());
    fixture.tunnel.setHasProfileNow(true);
    fixture.tunnel.setConnectedDateNow(QDateTime::currentDateTimeUtc().addSecs(-60));
    fixture.tunnel.setStatusNow(TunnelStatus::connected);
    QTest::mouseClick(picker.view.tile(first), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return picker.backs == 2; }, 10s));
    const qsizetype requested = indexOf(QStringLiteral("[region] region_reconnect_requested"));
    EXPECT_GE(requested, 0);
    // The positions are compared, so the request must be logged before the reconnect starts, and
    // the reconnect must carry region_change as its reason.
    EXPECT_GT(indexOf(QStringLiteral("[reconnect] kelvra_reconnect_start reason=region_change")), requested);
    EXPECT_TRUE(fixture.tunnel.calls().contains(QStringLiteral("restart")));

    // A restart that fails: the alert says so, the screen stays, nothing is selecting.
    fixture.tunnel.failWith(QStringLiteral("restart"), std::make_exception_ptr(DomainError(QStringLiteral("Tunnel"), 9, QStringLiteral("no"))));
    QTest::mouseClick(picker.view.tile(second), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return picker.view.selectionError().has_value(); }, 10s));
    EXPECT_EQ(*picker.view.selectionError(), QStringLiteral("Region reconnect failed"));
    EXPECT_EQ(picker.backs, 2);
    EXPECT_FALSE(picker.view.selecting());
    // An ASSERT, since the lines after it use the alert and could not go on without one.
    ASSERT_TRUE(picker.view.alert());
    EXPECT_EQ(picker.view.alert()->text(), QStringLiteral("Region reconnect failed"));
    EXPECT_GE(indexOf(QStringLiteral("[region] region_profile_import_fail")), 0);
    // Dismissing the alert must also clear the error behind it, which is what the last check looks
    // at.
    picker.view.alert()->reject();
    QApplication::processEvents();
    EXPECT_FALSE(picker.view.selectionError());
}

TEST(RegionView, ATapOnTheSelectedRegionRetriesItsFailedPreparation)
{
    RegionFixture fixture;
    fixture.server.on("GET", kServersPath, FixtureResponse::json(200, serverList(kPickerServers)));
    // Country-direct routing without its rule sets: every preparation fails.
    KelvraRoutingPolicy policy = fixture.routing().policy();
    policy.mode = KelvraRoutingMode::chinaDirect;
    // Saved before the picker is built, so that the first preparation already runs under this
    // policy.
    fixture.routing().save(policy);
    Picker picker(fixture);
    // The region stays selected although its preparation failed, and this is the state in which a
    // tap on it must do some work.
    ASSERT_TRUE(waitUntil([&] { return isSettled(picker.manager) && picker.manager.selectedRegion() && !picker.manager.profileReady(); }, 10s));
    const QString selected = picker.manager.selectedRegion()->server.id;
    ASSERT_NE(picker.view.tile(selected), nullptr) << selected.toStdString();
    QTest::mouseClick(picker.view.tile(selected), Qt::LeftButton);
    // The error appearing after the tap is the sign of a new attempt. The screen must stay open,
    // as the last check confirms.
    ASSERT_TRUE(waitUntil([&] { return picker.view.selectionError().has_value(); }, 10s)) << "the tap tried the region again";
    EXPECT_GE(indexOf(QStringLiteral("[region] region_profile_import_fail")), 0);
    EXPECT_EQ(picker.backs, 0);
}

// The parameter is the raw value of a language, which also ends up in the names of the test and
// its picture.
class PickerPictures : public ::testing::TestWithParam<const char*> { };

TEST_P(PickerPictures, TheListWithEveryKindOfTile)
{
    // The optional is read without a check, so every parameter has to be a value that
    // fromRawValue() knows.
    const KelvraLanguage language = *KelvraLanguage::fromRawValue(QString::fromLatin1(GetParam()));
    // Written before the fixture and the view are made, so that code reading the stored language
    // while they are built finds the one under test.
    UserDefaults::standard().set(QStringLiteral("kelvra_locale.language"), language.rawValue());
    RegionFixture fixture;
    fixture.server.on("GET", kServersPath, FixtureResponse::json(200, serverList(kPickerServers)));
    // Gives the list different kinds of tile: fr-1 fails its probe and has no time, jp-1 answers
    // in 240 ms, and the remaining server keeps the fixture's default.
    fixture.probe.script(QStringLiteral("fr-1"), { .status = QStringLiteral("authenticated_probe_failed"), .milliseconds = std::nullopt });
    fixture.probe.script(QStringLiteral("jp-1"), { .milliseconds = 240 });
    KelvraRegionManager& manager = fixture.manager();
    // Built directly and not through Picker, because nothing is tapped here: the close callback
    // can stay empty and the reconnect limits can keep their defaults.
    KelvraRegionView view(KelvraStringCatalog::strings(language), manager, &fixture.tunnel, {});
    // The direction is set on the view by hand, since Arabic texts alone do not mirror a widget's
    // layout.
    view.setLayoutDirection(language == KelvraLanguage::ar ? Qt::RightToLeft : Qt::LeftToRight);
    ASSERT_TRUE(waitUntil([&] { return isSettled(manager) && manager.profileReady(); }, 10s));
    save(renderWidget(view, QSize(560, 680)), QStringLiteral("picker-list-") + language.rawValue());
}

// Uses the language as the suffix of the test's name. GoogleTest accepts only letters, digits and
// underscores there, so a value with a hyphen would have to be rewritten in this lambda first.
INSTANTIATE_TEST_SUITE_P(Languages, PickerPictures, ::testing::Values("en", "ar", "ja"),
    [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
} // namespace kelvra
