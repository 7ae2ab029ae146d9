#pragma once
// One of the 35 interface languages. The raw value is the stored form and names the
// language's folder of bundle words; the native name labels it in the language picker.

#include <QMetaType>
#include <QString>

#include <array>
#include <optional>

namespace kelvra {

struct KelvraLocale;

class KelvraLanguage {
public:
    // In table order: the order of the picker and of the locale search.
    enum Case : quint8 {
        en, ru, zh, zhHant, es, pt, de, fr, it, ja, ko, ar, hi, bn, id, ms, vi, th,
        tr, fa, pl, nl, uk, ro, cs, el, he, sv, no, da, fi, hu, sk, fil, ur,
    };
    static constexpr int caseCount = 35;

    constexpr KelvraLanguage(Case value = en) : m_case(value) {}

    static const std::array<KelvraLanguage, caseCount>& allCases();

    // Exact, case-sensitive match of a raw value.
    static std::optional<KelvraLanguage> fromRawValue(const QString& rawValue);
    // The reader of stored values: the first language whose raw value equals `identifier`
    // ignoring case.
    static std::optional<KelvraLanguage> fromIdentifier(const std::optional<QString>& identifier);
    // Always gives a language; English when nothing matches.
    static KelvraLanguage fromLocale(const KelvraLocale& locale);

    // The language of the process's locale.
    static KelvraLanguage system();
    // The effective language: the saved choice, else the system's. Read afresh each call.
    static KelvraLanguage current();

    constexpr Case value() const { return m_case; }
    QString rawValue() const;
    QString nativeName() const;

    friend constexpr bool operator==(KelvraLanguage a, KelvraLanguage b) { return a.m_case == b.m_case; }

private:
    Case m_case;
};

inline size_t qHash(KelvraLanguage language, size_t seed = 0) noexcept
{
    return ::qHash(int(language.value()), seed);
}

} // namespace kelvra

Q_DECLARE_METATYPE(kelvra::KelvraLanguage)
