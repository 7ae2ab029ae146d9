// The four versions of the privacy policy. Every version has the same nine sections in the
// same order; the company, the product and the support address are filled in from
// KelvraLegalContent.

#include "ApplicationLibrary/screens/KelvraLegalContent.h"

namespace kelvra {

namespace {

// Turns a UTF-8 literal into a QString. The compiler joins adjacent literals before the call, so a
// paragraph written over several source lines arrives as one string, and each piece must carry its
// own blank at the seam where the language needs one. The QString results can be joined with +,
// which two bare literals cannot.
QString text(const char* utf8)
{
    // Decodes as UTF-8 whatever the system's locale is, so the literals must stay UTF-8. The
    // Japanese title "はじめに" is 12 bytes and becomes 4 characters.
    return QString::fromUtf8(utf8);
}

} // namespace

QList<KelvraLegalSection> KelvraLegalContent::englishPolicy()
{
    // References are enough for the two names: they are static members that last as long as the
    // process, and the sentences below copy from them.
    const QString& company = companyName;
    const QString& product = appName;
    // Held by value, from one call, because the address is looked up again at each call. The
    // account, deletion and contact sections of this text therefore print the same address even if
    // the setting changes meanwhile.
    const QString support = supportEmail();
    // Each inner pair of braces fills a KelvraLegalSection in the order title, body. Both are
    // QString, so swapped values would still compile. A body is one string: in the network section
    // three pieces begin with two line feeds, which gives four paragraphs, and losing one of these
    // pairs would run two paragraphs together.
    return {
        {text("Introduction"),
         text("This privacy policy is published by ") + company + text(". It describes how data may be processed when you use ") +
             product + text(", its desktop application for Linux and the VPN service behind it.")},
        {text("Network Activity Privacy"),
         product + text(" sends your traffic through the VPN server you select. To carry it, the server processes the "
                        "destination addresses of your connections and the DNS queries made through the tunnel; it does not "
                        "keep a record of the sites you visit or of the content of your traffic.") +
             text("\n\nTo operate the service we keep your account, installation and authentication identifiers and counters "
                  "of the bytes you upload and download, linked to your account. By default, DNS inside the VPN uses "
                  "Cloudflare DNS-over-HTTPS (1.1.1.1).") +
             text("\n\nOn your computer the application keeps your connection settings and a bounded diagnostics journal; "
                  "the tunnel's logs can contain connection metadata, and crash reports can contain a snapshot of the VPN "
                  "configuration. They stay on your computer unless you choose to share them.") +
             text("\n\nTraffic counters are kept while your account exists and are deleted with it; technical service logs "
                  "are deleted within 30 days. We do not sell your data.")},
        {text("Account and Subscription"),
         text("You sign in with your e-mail address, to which we send a one-time code. We keep the address and the account "
              "data needed to provide the service, such as your devices and the state of your subscription. For questions "
              "about your account, write to ") +
             support + text(".")},
        {text("Information We Process"),
         text("Each installation of the application has a random device identifier that links your account to this "
              "computer, together with the application version and the device name you see in the list of devices. "
              "Diagnostic reports reach us only when you choose to send them to support.")},
        {text("How We Use Information"),
         text("We use this information to provide and maintain the service, to manage your account and its devices, to keep "
              "connections reliable and to answer your support requests.")},
        {text("Account Deletion"),
         text("You can delete your account at any time on the account screen of the application, or ask for its deletion "
              "at ") +
             support + text(". We handle deletion requests in accordance with applicable law.")},
        {text("Children"),
         text("The service is intended for users aged 13 and older. We do not knowingly collect data of younger children.")},
        {text("Policy Updates"),
         text("We may update this policy from time to time. If you continue to use the service after a change, you accept "
              "the updated policy.")},
        {text("Contact"),
         text("Questions about this policy can be sent to ") + company + text(" at ") + support + text(".")},
    };
}

// Composes the Russian text on the pattern of englishPolicy(). The sentences follow Russian word
// order instead of a shared template, and the names are inserted unchanged, so the words around
// them must read correctly without a case ending on the name.
QList<KelvraLegalSection> KelvraLegalContent::russianPolicy()
{
    const QString& company = companyName;
    const QString& product = appName;
    const QString support = supportEmail();
    // Blanks and full stops next to an inserted value belong to the neighbouring literals. In the
    // contact section, dropping the blank after "в" would glue that word to the company name.
    return {
        {text("Введение"),
         text("Эту политику конфиденциальности публикует ") + company +
             text(". Она описывает, как могут обрабатываться данные, когда вы пользуетесь ") + product +
             text(" — приложением для Linux и VPN-сервисом, на котором оно работает.")},
        {text("Конфиденциальность сетевой активности"),
         product + text(" направляет ваш трафик через выбранный вами VPN-сервер. Чтобы передать трафик, сервер обрабатывает "
                        "адреса назначения ваших подключений и DNS-запросы, проходящие через туннель; он не ведёт записей о "
                        "посещаемых сайтах и о содержимом трафика.") +
             text("\n\nДля работы сервиса мы храним идентификаторы аккаунта, установки и аутентификации, а также привязанные "
                  "к аккаунту счётчики отправленных и полученных байтов. По умолчанию DNS в VPN работает через Cloudflare "
                  "DNS-over-HTTPS (1.1.1.1).") +
             text("\n\nНа компьютере приложение хранит настройки подключения и журнал диагностики ограниченного объёма; "
                  "журналы туннеля могут содержать метаданные подключений, а отчёты о сбоях — снимок конфигурации VPN. Эти "
                  "данные остаются на вашем компьютере, пока вы сами не решите ими поделиться.") +
             text("\n\nСчётчики трафика хранятся, пока существует аккаунт, и удаляются вместе с ним; технические журналы "
                  "сервиса удаляются в течение 30 дней. Мы не продаём ваши данные.")},
        {text("Аккаунт и подписка"),
         text("Для входа используется адрес электронной почты, на который мы отправляем одноразовый код. Мы храним этот "
              "адрес и данные аккаунта, нужные для работы сервиса, например список ваших устройств и состояние подписки. "
              "С вопросами об аккаунте пишите на ") +
             support + text(".")},
        {text("Какие данные мы обрабатываем"),
         text("У каждой установки приложения есть случайный идентификатор устройства, который связывает ваш аккаунт с этим "
              "компьютером, а также версия приложения и имя устройства, которое вы видите в списке устройств. "
              "Диагностические отчёты попадают к нам, только если вы сами отправите их в поддержку.")},
        {text("Как используются данные"),
         text("Мы используем эти данные, чтобы предоставлять и поддерживать сервис, управлять аккаунтом и его устройствами, "
              "обеспечивать надёжность подключения и отвечать на обращения в поддержку.")},
        {text("Удаление аккаунта"),
         text("Удалить аккаунт можно в любой момент на экране аккаунта в приложении или по запросу на адрес ") + support +
             text(". Запросы на удаление мы выполняем в соответствии с применимым законодательством.")},
        {text("Возрастные ограничения"),
         text("Сервис предназначен для пользователей от 13 лет. Мы сознательно не собираем данные детей младшего возраста.")},
        {text("Изменения политики"),
         text("Мы можем время от времени обновлять эту политику. Продолжая пользоваться сервисом после изменений, вы "
              "принимаете обновлённую политику.")},
        {text("Контакты"),
         text("Вопросы об этой политике направляйте в ") + company + text(" по адресу ") + support + text(".")},
    };
}

// Composes the simplified Chinese text. Chinese runs on without blanks, so a literal cut at the
// end of a source line continues directly, as in "您的设备" followed by "和订阅状态". Blanks stand beside
// Latin words, numbers and inserted values, and have to be kept there when a line is wrapped
// differently.
QList<KelvraLegalSection> KelvraLegalContent::chinesePolicy()
{
    const QString& company = companyName;
    const QString& product = appName;
    const QString support = supportEmail();
    // No blank is put between an inserted value and a full-width mark, which brings its own width:
    // support is followed directly by "。" in the deletion section. The contact section names the
    // address before the company, the reverse of the English order, so the pieces do not match one
    // for one between versions.
    return {
        {text("简介"),
         text("本隐私政策由 ") + company + text(" 发布，说明您在使用 ") + product +
             text("（Linux 桌面应用程序及其背后的 VPN 服务）时，数据可能如何被处理。")},
        {text("网络活动隐私"),
         product + text(" 会通过您选择的 VPN 服务器传输您的流量。为此，服务器会处理您连接的目标地址以及经由隧道发出的 DNS "
                        "查询；服务器不会记录您访问的网站或流量的内容。") +
             text("\n\n为运营服务，我们会保存您的账户、安装和身份验证标识，以及与账户关联的上传和下载字节计数。VPN 内的 DNS "
                  "默认使用 Cloudflare DNS-over-HTTPS（1.1.1.1）。") +
             text("\n\n应用程序会在您的电脑上保存连接设置和容量有限的诊断日志；隧道日志可能包含连接元数据，崩溃报告可能包含 VPN "
                  "配置快照。除非您主动分享，这些数据只保留在您的电脑上。") +
             text("\n\n流量计数在账户存续期间保留，并随账户一并删除；服务的技术日志会在 30 天内删除。我们不会出售您的数据。")},
        {text("账户与订阅"),
         text("您使用电子邮件地址登录，我们会向该地址发送一次性验证码。我们保存该地址以及提供服务所需的账户数据，例如您的设备"
              "和订阅状态。如对账户有疑问，请发送邮件至 ") +
             support + text("。")},
        {text("我们处理的信息"),
         text("应用程序的每次安装都有一个随机的设备标识，用于将您的账户与这台电脑关联，此外还有应用版本以及您在设备列表中看到"
              "的设备名称。只有当您选择将诊断报告发送给支持团队时，我们才会收到这些报告。")},
        {text("信息用途"),
         text("我们使用这些信息来提供和维护服务、管理您的账户及其设备、保障连接的可靠性，以及回复您的支持请求。")},
        {text("账户删除"),
         text("如需删除账户，请发送邮件至 ") + support + text("。我们会依照适用法律处理删除请求。")},
        {text("儿童"), text("本服务面向 13 岁及以上的用户。我们不会在知情的情况下收集未满 13 岁儿童的数据。")},
        {text("政策更新"), text("我们可能会不时更新本政策。政策变更后您继续使用本服务，即表示您接受更新后的政策。")},
        {text("联系我们"),
         text("如对本政策有任何疑问，请通过 ") + support + text(" 联系 ") + company + text("。")},
    };
}

// Composes the Japanese text. In the contact section the address stands in full-width brackets
// after the company name; the two brackets sit in separate literals and must be kept as a pair.
// The age of 13 occurs twice in the children's section, as in the Chinese text, while the English
// and Russian ones name it once.
QList<KelvraLegalSection> KelvraLegalContent::japanesePolicy()
{
    const QString& company = companyName;
    const QString& product = appName;
    const QString support = supportEmail();
    // Sentences are cut wherever the source line ends and need no blank at the cut. The blank
    // after "30" in the network section is deliberate: it separates the number from "日", which
    // opens the next literal.
    return {
        {text("はじめに"),
         text("本プライバシーポリシーは ") + company + text(" が公開するものです。") + product +
             text("（Linux 向けデスクトップアプリケーションと、それを支える VPN サービス）をご利用いただく際に、データがどのように"
                  "取り扱われる場合があるかを説明します。")},
        {text("ネットワーク利用のプライバシー"),
         product + text(" は、お客様が選択した VPN サーバーを経由して通信を送ります。そのためにサーバーは、接続先のアドレスと"
                        "トンネルを通る DNS クエリを処理しますが、閲覧したサイトや通信の内容は記録しません。") +
             text("\n\nサービスの運営のため、アカウント、インストール、認証の識別子と、アカウントに紐づく送信・受信バイト数のカウンター"
                  "を保存します。VPN 内の DNS には、既定で Cloudflare DNS-over-HTTPS（1.1.1.1）を使用します。") +
             text("\n\nアプリケーションは、接続設定と容量に上限のある診断ログをお使いのコンピューターに保存します。トンネルのログには"
                  "接続のメタデータが、クラッシュレポートには VPN 設定のスナップショットが含まれる場合があります。これらは、お客様が"
                  "共有を選ばない限りコンピューターの外に出ません。") +
             text("\n\n通信量のカウンターはアカウントが存在する間保存され、アカウントとともに削除されます。サービスの技術ログは 30 "
                  "日以内に削除されます。お客様のデータを販売することはありません。")},
        {text("アカウントとサブスクリプション"),
         text("ログインにはメールアドレスを使用し、そのアドレスにワンタイムコードをお送りします。当社は、このアドレスと、端末の一覧"
              "やサブスクリプションの状態など、サービスの提供に必要なアカウント情報を保存します。アカウントに関するお問い合わせは ") +
             support + text(" までご連絡ください。")},
        {text("取り扱う情報"),
         text("アプリケーションのインストールごとにランダムな端末識別子があり、アカウントとこのコンピューターを結び付けます。あわせて"
              "アプリケーションのバージョンと、端末の一覧に表示される端末名も取り扱います。診断レポートは、お客様がサポートへの送信を"
              "選んだ場合にのみ当社に届きます。")},
        {text("情報の利用目的"),
         text("これらの情報は、サービスの提供と維持、アカウントと端末の管理、接続の信頼性の確保、サポートへのお問い合わせへの対応の"
              "ために利用します。")},
        {text("アカウントの削除"),
         text("アカウントは、アプリケーションのアカウント画面からいつでも削除できます。また、") + support +
             text(" に削除を依頼することもできます。削除の依頼には、適用される法令に従って対応します。")},
        {text("お子様の利用"),
         text("本サービスは 13 歳以上の方を対象としています。13 歳未満のお子様のデータを故意に収集することはありません。")},
        {text("ポリシーの更新"),
         text("本ポリシーは随時更新されることがあります。変更後もサービスを継続して利用された場合、更新後のポリシーに同意したものと"
              "みなされます。")},
        {text("お問い合わせ"),
         text("本ポリシーに関するご質問は、") + company + text("（") + support + text("）までお寄せください。")},
    };
}

} // namespace kelvra
