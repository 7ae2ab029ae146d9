/*
 * Holds the short interface texts of 31 languages as constant data and turns them into a hash from
 * language to string list. Meaning is carried by position alone: the catalog copies position 0
 * into connect, position 6 into both account titles, and so on up to position 22. English, Russian
 * and the two Chinese variants have no list because the catalog takes their whole tables. Japanese
 * does have one, since its table is built on top of these texts. The catalog asks for the hash
 * once and keeps it, so the conversion is not repeated for each screen.
 */
#include "ApplicationLibrary/localization/KelvraStringTables.h"

#include <array>

namespace kelvra::KelvraStringTables {

namespace {

// Positions: connect, disconnect, connecting, disconnecting, connected, notConnected,
// account, region, app filter, privacy policy, support, about, language, language sheet
// title, sign in, sign out, delete account, refresh, excellent, good, medium, slow,
// unavailable.
struct OverrideList {
    // The key under which the list is stored. The order of the rows does not matter, because the
    // catalog finds a list by its language and not by its place. A language that is missing here
    // still works, but shows the English table unchanged.
    KelvraLanguage::Case language;
    // The length must equal KelvraStringCatalog::overridePositions. If only one of the two numbers
    // changes, the catalog's size test rejects the lists and these fields fall back to English. A
    // row with more than 23 texts does not compile, but a shorter one does: its last pointers are
    // null and the array still counts 23, so the size test cannot notice. The rows are therefore
    // laid out as 6, 7, 4 and 6 texts, which makes them easy to count. For German, position 3 is
    // "Wird getrennt…", position 13 "Sprache auswählen", position 17 "Aktualisieren" and position
    // 22 "Nicht verfügbar".
    std::array<const char*, 23> texts;
};

// Plain constant data, so the file compiles quickly; the texts become QStrings once, when
// the catalog first needs them.
constexpr OverrideList lists[] = {
    {KelvraLanguage::es, {"Conectar", "Desconectar", "Conectando…", "Desconectando…", "Conectado", "No conectado",
        "Cuenta", "Región", "Filtro de apps", "Política de privacidad", "Soporte", "Acerca de", "Idioma",
        "Elegir idioma", "Iniciar sesión", "Cerrar sesión", "Eliminar cuenta",
        "Actualizar", "Excelente", "Buena", "Media", "Lenta", "No disponible"}},
    {KelvraLanguage::pt, {"Conectar", "Desconectar", "Conectando…", "Desconectando…", "Conectado", "Não conectado",
        "Conta", "Região", "Filtro de apps", "Política de privacidade", "Suporte", "Sobre", "Idioma",
        "Escolher idioma", "Entrar", "Sair", "Excluir conta",
        "Atualizar", "Excelente", "Boa", "Média", "Lenta", "Indisponível"}},
    {KelvraLanguage::de, {"Verbinden", "Trennen", "Wird verbunden…", "Wird getrennt…", "Verbunden", "Nicht verbunden",
        "Konto", "Region", "App-Filter", "Datenschutzerklärung", "Support", "Über", "Sprache",
        "Sprache auswählen", "Anmelden", "Abmelden", "Konto löschen",
        "Aktualisieren", "Ausgezeichnet", "Gut", "Mittel", "Langsam", "Nicht verfügbar"}},
    {KelvraLanguage::fr, {"Connecter", "Déconnecter", "Connexion…", "Déconnexion…", "Connecté", "Non connecté",
        "Compte", "Région", "Filtre d’applications", "Politique de confidentialité", "Assistance", "À propos", "Langue",
        "Choisir la langue", "Se connecter", "Se déconnecter", "Supprimer le compte",
        "Actualiser", "Excellente", "Bonne", "Moyenne", "Lente", "Indisponible"}},
    {KelvraLanguage::it, {"Connetti", "Disconnetti", "Connessione…", "Disconnessione…", "Connesso", "Non connesso",
        "Account", "Regione", "Filtro app", "Informativa sulla privacy", "Assistenza", "Informazioni", "Lingua",
        "Scegli la lingua", "Accedi", "Esci", "Elimina account",
        "Aggiorna", "Eccellente", "Buona", "Media", "Lenta", "Non disponibile"}},
    {KelvraLanguage::ja, {"接続", "切断", "接続中…", "切断中…", "接続済み", "未接続",
        "アカウント", "地域", "アプリフィルター", "プライバシーポリシー", "サポート", "このアプリについて", "言語",
        "言語を選択", "ログイン", "ログアウト", "アカウントを削除",
        "更新", "非常に良い", "良い", "普通", "遅い", "利用不可"}},
    {KelvraLanguage::ko, {"연결", "연결 해제", "연결 중…", "연결 해제 중…", "연결됨", "연결되지 않음",
        "계정", "지역", "앱 필터", "개인정보 처리방침", "지원", "정보", "언어",
        "언어 선택", "로그인", "로그아웃", "계정 삭제",
        "새로고침", "매우 좋음", "좋음", "보통", "느림", "사용할 수 없음"}},
    {KelvraLanguage::ar, {"اتصال", "قطع الاتصال", "جارٍ الاتصال…", "جارٍ قطع الاتصال…", "متصل", "غير متصل",
        "الحساب", "المنطقة", "تصفية التطبيقات", "سياسة الخصوصية", "الدعم", "حول التطبيق", "اللغة",
        "اختر اللغة", "تسجيل الدخول", "تسجيل الخروج", "حذف الحساب",
        "تحديث", "ممتاز", "جيد", "متوسط", "بطيء", "غير متاح"}},
    {KelvraLanguage::hi, {"कनेक्ट करें", "डिस्कनेक्ट करें", "कनेक्ट हो रहा है…", "डिस्कनेक्ट हो रहा है…", "कनेक्ट हो गया", "कनेक्ट नहीं है",
        "खाता", "क्षेत्र", "ऐप फ़िल्टर", "गोपनीयता नीति", "सहायता", "ऐप के बारे में", "भाषा",
        "भाषा चुनें", "साइन इन करें", "साइन आउट करें", "खाता हटाएँ",
        "रीफ़्रेश", "उत्कृष्ट", "अच्छा", "मध्यम", "धीमा", "अनुपलब्ध"}},
    {KelvraLanguage::bn, {"সংযোগ করুন", "সংযোগ বিচ্ছিন্ন করুন", "সংযোগ করা হচ্ছে…", "সংযোগ বিচ্ছিন্ন করা হচ্ছে…", "সংযুক্ত", "সংযুক্ত নয়",
        "অ্যাকাউন্ট", "অঞ্চল", "অ্যাপ ফিল্টার", "গোপনীয়তা নীতি", "সহায়তা", "অ্যাপ সম্পর্কে", "ভাষা",
        "ভাষা বেছে নিন", "সাইন ইন করুন", "সাইন আউট করুন", "অ্যাকাউন্ট মুছুন",
        "রিফ্রেশ", "চমৎকার", "ভালো", "মাঝারি", "ধীর", "অনুপলব্ধ"}},
    {KelvraLanguage::id, {"Hubungkan", "Putuskan sambungan", "Menghubungkan…", "Memutus sambungan…", "Terhubung", "Tidak terhubung",
        "Akun", "Wilayah", "Filter aplikasi", "Kebijakan privasi", "Dukungan", "Tentang", "Bahasa",
        "Pilih bahasa", "Masuk", "Keluar", "Hapus akun",
        "Muat ulang", "Sangat baik", "Baik", "Sedang", "Lambat", "Tidak tersedia"}},
    {KelvraLanguage::ms, {"Sambung", "Putuskan sambungan", "Menyambung…", "Memutuskan sambungan…", "Disambungkan", "Tidak disambungkan",
        "Akaun", "Rantau", "Penapis aplikasi", "Dasar privasi", "Sokongan", "Perihal", "Bahasa",
        "Pilih bahasa", "Log masuk", "Log keluar", "Padam akaun",
        "Muat semula", "Cemerlang", "Baik", "Sederhana", "Perlahan", "Tidak tersedia"}},
    {KelvraLanguage::vi, {"Kết nối", "Ngắt kết nối", "Đang kết nối…", "Đang ngắt kết nối…", "Đã kết nối", "Chưa kết nối",
        "Tài khoản", "Khu vực", "Bộ lọc ứng dụng", "Chính sách quyền riêng tư", "Hỗ trợ", "Giới thiệu", "Ngôn ngữ",
        "Chọn ngôn ngữ", "Đăng nhập", "Đăng xuất", "Xóa tài khoản",
        "Làm mới", "Xuất sắc", "Tốt", "Trung bình", "Chậm", "Không khả dụng"}},
    {KelvraLanguage::th, {"เชื่อมต่อ", "ตัดการเชื่อมต่อ", "กำลังเชื่อมต่อ…", "กำลังตัดการเชื่อมต่อ…", "เชื่อมต่อแล้ว", "ยังไม่ได้เชื่อมต่อ",
        "บัญชี", "ภูมิภาค", "ตัวกรองแอป", "นโยบายความเป็นส่วนตัว", "ฝ่ายสนับสนุน", "เกี่ยวกับ", "ภาษา",
        "เลือกภาษา", "เข้าสู่ระบบ", "ออกจากระบบ", "ลบบัญชี",
        "รีเฟรช", "ยอดเยี่ยม", "ดี", "ปานกลาง", "ช้า", "ไม่พร้อมใช้งาน"}},
    {KelvraLanguage::tr, {"Bağlan", "Bağlantıyı kes", "Bağlanıyor…", "Bağlantı kesiliyor…", "Bağlandı", "Bağlı değil",
        "Hesap", "Bölge", "Uygulama filtresi", "Gizlilik politikası", "Destek", "Hakkında", "Dil",
        "Dil seçin", "Giriş yap", "Çıkış yap", "Hesabı sil",
        "Yenile", "Mükemmel", "İyi", "Orta", "Yavaş", "Kullanılamıyor"}},
    {KelvraLanguage::fa, {"اتصال", "قطع اتصال", "در حال اتصال…", "در حال قطع اتصال…", "متصل", "متصل نیست",
        "حساب کاربری", "منطقه", "فیلتر برنامه‌ها", "سیاست حفظ حریم خصوصی", "پشتیبانی", "درباره", "زبان",
        "انتخاب زبان", "ورود", "خروج", "حذف حساب",
        "تازهسازی", "عالی", "خوب", "متوسط", "کند", "در دسترس نیست"}},
    {KelvraLanguage::pl, {"Połącz", "Rozłącz", "Łączenie…", "Rozłączanie…", "Połączono", "Nie połączono",
        "Konto", "Region", "Filtr aplikacji", "Polityka prywatności", "Pomoc", "Informacje", "Język",
        "Wybierz język", "Zaloguj się", "Wyloguj się", "Usuń konto",
        "Odśwież", "Doskonała", "Dobra", "Średnia", "Wolna", "Niedostępna"}},
    {KelvraLanguage::nl, {"Verbinden", "Verbinding verbreken", "Verbinding maken…", "Verbinding verbreken…", "Verbonden", "Niet verbonden",
        "Account", "Regio", "App-filter", "Privacybeleid", "Ondersteuning", "Over", "Taal",
        "Kies een taal", "Inloggen", "Uitloggen", "Account verwijderen",
        "Vernieuwen", "Uitstekend", "Goed", "Gemiddeld", "Traag", "Niet beschikbaar"}},
    {KelvraLanguage::uk, {"Підключити", "Відключити", "Підключення…", "Відключення…", "Підключено", "Не підключено",
        "Обліковий запис", "Регіон", "Фільтр застосунків", "Політика конфіденційності", "Підтримка", "Про застосунок", "Мова",
        "Виберіть мову", "Увійти", "Вийти", "Видалити обліковий запис",
        "Оновити", "Відмінна", "Хороша", "Середня", "Повільна", "Недоступна"}},
    {KelvraLanguage::ro, {"Conectează", "Deconectează", "Se conectează…", "Se deconectează…", "Conectat", "Neconectat",
        "Cont", "Regiune", "Filtru de aplicații", "Politica de confidențialitate", "Asistență", "Despre", "Limbă",
        "Alegeți limba", "Autentificare", "Ieșire din cont", "Șterge contul",
        "Reîmprospătare", "Excelentă", "Bună", "Medie", "Lentă", "Indisponibilă"}},
    {KelvraLanguage::cs, {"Připojit", "Odpojit", "Připojování…", "Odpojování…", "Připojeno", "Nepřipojeno",
        "Účet", "Oblast", "Filtr aplikací", "Zásady ochrany osobních údajů", "Podpora", "O aplikaci", "Jazyk",
        "Vyberte jazyk", "Přihlásit se", "Odhlásit se", "Smazat účet",
        "Obnovit", "Výborná", "Dobrá", "Střední", "Pomalá", "Nedostupná"}},
    {KelvraLanguage::el, {"Σύνδεση", "Αποσύνδεση", "Γίνεται σύνδεση…", "Γίνεται αποσύνδεση…", "Συνδεδεμένο", "Μη συνδεδεμένο",
        "Λογαριασμός", "Περιοχή", "Φίλτρο εφαρμογών", "Πολιτική απορρήτου", "Υποστήριξη", "Πληροφορίες", "Γλώσσα",
        "Επιλογή γλώσσας", "Είσοδος", "Έξοδος", "Διαγραφή λογαριασμού",
        "Ανανέωση", "Εξαιρετική", "Καλή", "Μέτρια", "Αργή", "Μη διαθέσιμη"}},
    {KelvraLanguage::he, {"חיבור", "ניתוק", "מתחבר…", "מתנתק…", "מחובר", "לא מחובר",
        "חשבון", "אזור", "סינון אפליקציות", "מדיניות פרטיות", "תמיכה", "אודות", "שפה",
        "בחירת שפה", "כניסה", "יציאה", "מחיקת חשבון",
        "רענון", "מצוין", "טוב", "בינוני", "איטי", "לא זמין"}},
    {KelvraLanguage::sv, {"Anslut", "Koppla från", "Ansluter…", "Kopplar från…", "Ansluten", "Inte ansluten",
        "Konto", "Region", "Appfilter", "Integritetspolicy", "Support", "Om", "Språk",
        "Välj språk", "Logga in", "Logga ut", "Radera konto",
        "Uppdatera", "Utmärkt", "Bra", "Medel", "Långsam", "Inte tillgänglig"}},
    {KelvraLanguage::no, {"Koble til", "Koble fra", "Kobler til…", "Kobler fra…", "Tilkoblet", "Ikke tilkoblet",
        "Konto", "Region", "Appfilter", "Personvernerklæring", "Brukerstøtte", "Om", "Språk",
        "Velg språk", "Logg inn", "Logg ut", "Slett konto",
        "Oppdater", "Utmerket", "God", "Middels", "Treg", "Ikke tilgjengelig"}},
    {KelvraLanguage::da, {"Forbind", "Afbryd", "Forbinder…", "Afbryder…", "Forbundet", "Ikke forbundet",
        "Konto", "Område", "Appfilter", "Privatlivspolitik", "Support", "Om", "Sprog",
        "Vælg sprog", "Log ind", "Log ud", "Slet konto",
        "Opdater", "Fremragende", "God", "Middel", "Langsom", "Ikke tilgængelig"}},
    {KelvraLanguage::fi, {"Yhdistä", "Katkaise yhteys", "Yhdistetään…", "Katkaistaan yhteyttä…", "Yhdistetty", "Ei yhdistetty",
        "Tili", "Alue", "Sovellussuodatin", "Tietosuojakäytäntö", "Tuki", "Tietoja", "Kieli",
        "Valitse kieli", "Kirjaudu sisään", "Kirjaudu ulos", "Poista tili",
        "Päivitä", "Erinomainen", "Hyvä", "Keskitaso", "Hidas", "Ei käytettävissä"}},
    {KelvraLanguage::hu, {"Csatlakozás", "Kapcsolat bontása", "Csatlakozás folyamatban…", "Kapcsolat bontása folyamatban…", "Csatlakozva", "Nincs csatlakozva",
        "Fiók", "Régió", "Alkalmazásszűrő", "Adatvédelmi irányelvek", "Támogatás", "Névjegy", "Nyelv",
        "Válasszon nyelvet", "Bejelentkezés", "Kijelentkezés", "Fiók törlése",
        "Frissítés", "Kiváló", "Jó", "Közepes", "Lassú", "Nem érhető el"}},
    {KelvraLanguage::sk, {"Pripojiť", "Odpojiť", "Pripája sa…", "Odpája sa…", "Pripojené", "Nepripojené",
        "Účet", "Región", "Filter aplikácií", "Zásady ochrany súkromia", "Podpora", "O aplikácii", "Jazyk",
        "Vyberte jazyk", "Prihlásiť sa", "Odhlásiť sa", "Odstrániť účet",
        "Obnoviť", "Vynikajúce", "Dobré", "Stredné", "Pomalé", "Nedostupné"}},
    {KelvraLanguage::fil, {"Kumonekta", "Idiskonekta", "Kumokonekta…", "Nagdidiskonekta…", "Nakakonekta", "Hindi nakakonekta",
        "Account", "Rehiyon", "Filter ng app", "Patakaran sa privacy", "Suporta", "Tungkol sa app", "Wika",
        "Pumili ng wika", "Mag-sign in", "Mag-sign out", "I-delete ang account",
        "I-refresh", "Napakahusay", "Maganda", "Katamtaman", "Mabagal", "Hindi available"}},
    {KelvraLanguage::ur, {"کنیکٹ کریں", "ڈس کنیکٹ کریں", "کنیکٹ ہو رہا ہے…", "ڈس کنیکٹ ہو رہا ہے…", "کنیکٹڈ", "کنیکٹ نہیں",
        "اکاؤنٹ", "علاقہ", "ایپ فلٹر", "رازداری کی پالیسی", "سپورٹ", "ایپ کے بارے میں", "زبان",
        "زبان منتخب کریں", "سائن ان کریں", "سائن آؤٹ کریں", "اکاؤنٹ حذف کریں",
        "تازہ کریں", "بہترین", "اچھی", "درمیانی", "سست", "دستیاب نہیں"}},
};

} // namespace

// Walks the constant rows and copies each into a QStringList of the same length and order, giving
// a hash of 31 entries with 23 texts each. Every call builds a new hash, so callers that need the
// lists repeatedly should go through KelvraStringCatalog::overrides(), which holds one result in a
// static. The function reads only constant data and writes only its own locals. A text inserted in
// the middle of the rows shifts the positions after it, so it has to be added to every row and to
// the catalog's layOver in the same change.
QHash<KelvraLanguage, QStringList> overrideLists()
{
    QHash<KelvraLanguage, QStringList> result;
    // The row is taken by reference, which avoids copying its 23 pointers. The number of rows
    // comes from the array itself, so adding a language needs no change to this loop.
    for (const OverrideList& list : lists) {
        QStringList texts;
        // The final length is known, so the list gets its room at once and does not grow while the
        // texts are added. The cast is there because std::array counts in an unsigned type and
        // QStringList in a signed one.
        texts.reserve(qsizetype(list.texts.size()));
        for (const char* utf8 : list.texts) {
            // The texts are UTF-8 literals, so they go through the shared text() helper, as in the
            // Japanese table. Appending in array order keeps the positions: for Spanish,
            // "Conectar" lands at 0 and "No disponible" at 22. Each pointer has to be a real text,
            // which is why a row must be filled up to its last position.
            texts.append(text(utf8));
        }
        // The row holds the bare enumerator, which is wrapped here because the hash is keyed by
        // KelvraLanguage; its qHash and equality both work on that enum value. Inserting a key
        // that is already present replaces its list, so if a language had two rows, the later one
        // would win without any message.
        result.insert(KelvraLanguage(list.language), texts);
    }
    return result;
}

} // namespace kelvra::KelvraStringTables
