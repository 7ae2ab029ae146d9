/*
 * Holds two fixed tables, one of countries with their names and flags and one of Japanese names by
 * country code, and looks countries up in them. find() goes by code alone; match() tries find()
 * first and falls back to comparing names. Both walk the country table in its written order and
 * return a copy of the first hit. The Japanese names live apart from the country rows, and
 * KelvraCountry::japaneseName() joins the two through the code.
 */
#include "ApplicationLibrary/catalog/KelvraCountryCatalog.h"

#include <array>

namespace kelvra::KelvraCountryCatalog {
namespace {

// The pair of regional indicator symbols of a two-letter code.
QString flagOf(const char* code)
{
    // Each letter's distance from 'a' is added to the symbol for A: "ru" has the distances 17 and
    // 20 and gives U+1F1F7 and U+1F1FA. The code must be at least two lower-case ASCII letters, as
    // nothing is checked here. Both symbols lie above U+FFFF, so the resulting QString is four
    // UTF-16 units long.
    const std::array<char32_t, 2> symbols { char32_t(0x1F1E6 + (code[0] - 'a')), char32_t(0x1F1E6 + (code[1] - 'a')) };
    return QString::fromUcs4(symbols.data(), qsizetype(symbols.size()));
}

} // namespace

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. C++ makes that first construction run once even when threads race for it.
const QList<KelvraCountry>& countries()
{
    // Each row gives code, Russian, English and Chinese name, then the flag. The code is written
    // twice, and the argument of flagOf() has to agree with the first column. Keep codes in lower
    // case, since the Japanese lookup is case-sensitive. A new row also needs an entry in
    // japaneseNames(), or its Japanese name falls back to English.
    static const QList<KelvraCountry> table {
        { QStringLiteral("ru"), QStringLiteral("Россия"), QStringLiteral("Russia"), QStringLiteral("俄罗斯"), flagOf("ru") },
        { QStringLiteral("de"), QStringLiteral("Германия"), QStringLiteral("Germany"), QStringLiteral("德国"), flagOf("de") },
        { QStringLiteral("nl"), QStringLiteral("Нидерланды"), QStringLiteral("Netherlands"), QStringLiteral("荷兰"), flagOf("nl") },
        { QStringLiteral("lv"), QStringLiteral("Латвия"), QStringLiteral("Latvia"), QStringLiteral("拉脱维亚"), flagOf("lv") },
        { QStringLiteral("us"), QStringLiteral("США"), QStringLiteral("United States"), QStringLiteral("美国"), flagOf("us") },
        { QStringLiteral("gb"), QStringLiteral("Великобритания"), QStringLiteral("United Kingdom"), QStringLiteral("英国"), flagOf("gb") },
        { QStringLiteral("fr"), QStringLiteral("Франция"), QStringLiteral("France"), QStringLiteral("法国"), flagOf("fr") },
        { QStringLiteral("es"), QStringLiteral("Испания"), QStringLiteral("Spain"), QStringLiteral("西班牙"), flagOf("es") },
        { QStringLiteral("it"), QStringLiteral("Италия"), QStringLiteral("Italy"), QStringLiteral("意大利"), flagOf("it") },
        { QStringLiteral("pl"), QStringLiteral("Польша"), QStringLiteral("Poland"), QStringLiteral("波兰"), flagOf("pl") },
        { QStringLiteral("tr"), QStringLiteral("Турция"), QStringLiteral("Turkey"), QStringLiteral("土耳其"), flagOf("tr") },
        { QStringLiteral("ae"), QStringLiteral("ОАЭ"), QStringLiteral("UAE"), QStringLiteral("阿联酋"), flagOf("ae") },
        { QStringLiteral("kz"), QStringLiteral("Казахстан"), QStringLiteral("Kazakhstan"), QStringLiteral("哈萨克斯坦"), flagOf("kz") },
        { QStringLiteral("jp"), QStringLiteral("Япония"), QStringLiteral("Japan"), QStringLiteral("日本"), flagOf("jp") },
        { QStringLiteral("sg"), QStringLiteral("Сингапур"), QStringLiteral("Singapore"), QStringLiteral("新加坡"), flagOf("sg") },
        { QStringLiteral("kr"), QStringLiteral("Южная Корея"), QStringLiteral("South Korea"), QStringLiteral("韩国"), flagOf("kr") },
        { QStringLiteral("ca"), QStringLiteral("Канада"), QStringLiteral("Canada"), QStringLiteral("加拿大"), flagOf("ca") },
        { QStringLiteral("au"), QStringLiteral("Австралия"), QStringLiteral("Australia"), QStringLiteral("澳大利亚"), flagOf("au") },
        { QStringLiteral("cn"), QStringLiteral("Китай"), QStringLiteral("China"), QStringLiteral("中国"), flagOf("cn") },
        { QStringLiteral("hk"), QStringLiteral("Гонконг"), QStringLiteral("Hong Kong"), QStringLiteral("香港"), flagOf("hk") },
        { QStringLiteral("tw"), QStringLiteral("Тайвань"), QStringLiteral("Taiwan"), QStringLiteral("台湾"), flagOf("tw") },
        { QStringLiteral("in"), QStringLiteral("Индия"), QStringLiteral("India"), QStringLiteral("印度"), flagOf("in") },
        { QStringLiteral("fi"), QStringLiteral("Финляндия"), QStringLiteral("Finland"), QStringLiteral("芬兰"), flagOf("fi") },
        { QStringLiteral("se"), QStringLiteral("Швеция"), QStringLiteral("Sweden"), QStringLiteral("瑞典"), flagOf("se") },
        { QStringLiteral("no"), QStringLiteral("Норвегия"), QStringLiteral("Norway"), QStringLiteral("挪威"), flagOf("no") },
        { QStringLiteral("ch"), QStringLiteral("Швейцария"), QStringLiteral("Switzerland"), QStringLiteral("瑞士"), flagOf("ch") },
        { QStringLiteral("at"), QStringLiteral("Австрия"), QStringLiteral("Austria"), QStringLiteral("奥地利"), flagOf("at") },
        { QStringLiteral("be"), QStringLiteral("Бельгия"), QStringLiteral("Belgium"), QStringLiteral("比利时"), flagOf("be") },
        { QStringLiteral("cz"), QStringLiteral("Чехия"), QStringLiteral("Czechia"), QStringLiteral("捷克"), flagOf("cz") },
        { QStringLiteral("ua"), QStringLiteral("Украина"), QStringLiteral("Ukraine"), QStringLiteral("乌克兰"), flagOf("ua") },
        { QStringLiteral("by"), QStringLiteral("Беларусь"), QStringLiteral("Belarus"), QStringLiteral("白俄罗斯"), flagOf("by") },
        { QStringLiteral("ir"), QStringLiteral("Иран"), QStringLiteral("Iran"), QStringLiteral("伊朗"), flagOf("ir") },
    };
    return table;
}

const QHash<QString, QString>& japaneseNames()
{
    // The lambda is called on the spot, so the hash is filled once, during the first call, and is
    // constant afterwards.
    static const QHash<QString, QString> names = [] {
        const QList<QPair<QString, QString>> pairs {
        { QStringLiteral("ru"), QStringLiteral("ロシア") },
        { QStringLiteral("de"), QStringLiteral("ドイツ") },
        { QStringLiteral("nl"), QStringLiteral("オランダ") },
        { QStringLiteral("lv"), QStringLiteral("ラトビア") },
        { QStringLiteral("us"), QStringLiteral("アメリカ") },
        { QStringLiteral("gb"), QStringLiteral("イギリス") },
        { QStringLiteral("fr"), QStringLiteral("フランス") },
        { QStringLiteral("es"), QStringLiteral("スペイン") },
        { QStringLiteral("it"), QStringLiteral("イタリア") },
        { QStringLiteral("pl"), QStringLiteral("ポーランド") },
        { QStringLiteral("tr"), QStringLiteral("トルコ") },
        { QStringLiteral("ae"), QStringLiteral("アラブ首長国連邦") },
        { QStringLiteral("kz"), QStringLiteral("カザフスタン") },
        { QStringLiteral("jp"), QStringLiteral("日本") },
        { QStringLiteral("sg"), QStringLiteral("シンガポール") },
        { QStringLiteral("kr"), QStringLiteral("韓国") },
        { QStringLiteral("ca"), QStringLiteral("カナダ") },
        { QStringLiteral("au"), QStringLiteral("オーストラリア") },
        { QStringLiteral("cn"), QStringLiteral("中国") },
        { QStringLiteral("hk"), QStringLiteral("香港") },
        { QStringLiteral("tw"), QStringLiteral("台湾") },
        { QStringLiteral("in"), QStringLiteral("インド") },
        { QStringLiteral("fi"), QStringLiteral("フィンランド") },
        { QStringLiteral("se"), QStringLiteral("スウェーデン") },
        { QStringLiteral("no"), QStringLiteral("ノルウェー") },
        { QStringLiteral("ch"), QStringLiteral("スイス") },
        { QStringLiteral("at"), QStringLiteral("オーストリア") },
        { QStringLiteral("be"), QStringLiteral("ベルギー") },
        { QStringLiteral("cz"), QStringLiteral("チェコ") },
        { QStringLiteral("ua"), QStringLiteral("ウクライナ") },
        { QStringLiteral("by"), QStringLiteral("ベラルーシ") },
        { QStringLiteral("ir"), QStringLiteral("イラン") },
        };
        QHash<QString, QString> byCode;
        for (const auto& [code, name] : pairs) {
            // insert() replaces an earlier value, so if a code were listed twice the later name
            // would win.
            byCode.insert(code, name);
        }
        return byCode;
    }();
    return names;
}

// Takes an optional so that callers can pass on a code they may not have; an absent one finds
// nothing. Case is ignored but spaces are not: "RU" finds Russia, " ru" finds nothing.
std::optional<KelvraCountry> find(const std::optional<QString>& code)
{
    if (!code) {
        return std::nullopt;
    }
    for (const KelvraCountry& country : countries()) {
        if (country.code.compare(*code, Qt::CaseInsensitive) == 0) {
            return country;
        }
    }
    return std::nullopt;
}

std::optional<KelvraCountry> match(const QString& name, const std::optional<QString>& code)
{
    // A known code outranks the name: the name "Germany" with the code "fr" gives France. An
    // absent or unknown code is no failure and only moves the search on to the name.
    if (std::optional<KelvraCountry> byCode = find(code)) {
        return byCode;
    }
    // Trimmed and lowered once before the loop: " GERMANY " becomes "germany" and equals the
    // lowered English name of the "de" row. The key is also compared with the codes, so a name of
    // "US" finds the United States. An empty name matches no row, because no row has an empty name
    // or code.
    const QString key = name.trimmed().toLower();
    for (const KelvraCountry& country : countries()) {
        if (country.nameRu.toLower() == key || country.nameEn.toLower() == key || country.nameZh == name
            || country.code.toLower() == key) {
            return country;
        }
    }
    return std::nullopt;
}

} // namespace kelvra::KelvraCountryCatalog

namespace kelvra {

// The second argument of value() is the fallback for a code that is not in the hash. A
// KelvraCountry built elsewhere with an upper-case code would therefore get its English name.
QString KelvraCountry::japaneseName() const { return KelvraCountryCatalog::japaneseNames().value(code, nameEn); }

} // namespace kelvra
