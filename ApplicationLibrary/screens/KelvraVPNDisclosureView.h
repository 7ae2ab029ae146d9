#pragma once
// The disclosure shown before the first connection: what the VPN does with traffic and data,
// a link to the privacy policy (a page pushed on the view's own stack), and the accept and
// cancel buttons. Russian has its own texts; every other language reads English, while the
// privacy policy page follows the policy's own language choice. The view stores nothing: the
// caller's actions do.

#include "ApplicationLibrary/localization/KelvraLanguage.h"
#include "ApplicationLibrary/screens/KelvraLegalSection.h"

#include <QList>
#include <QWidget>

#include <functional>

class QStackedWidget;

namespace kelvra {

class KelvraTextButton;

class KelvraVPNDisclosureView : public QWidget {
    Q_OBJECT

public:
    // Where the privacy policy page takes its sections from.
    using PrivacyPolicySource = std::function<QList<KelvraLegalSection>(KelvraLanguage)>;

    struct Texts {
        QString title;
        QString body;
        QString privacyLink;
        QString accept;
        QString cancel;
        // Shown on the privacy policy page when the view has no policy source.
        QString policyMissing;

        bool operator==(const Texts& other) const = default;
    };

    static constexpr int maximumWidth = 600;
    static constexpr int padding = 24;

    // `privacyPolicy`: the legal content's (KelvraLegalContent::privacyPolicySource); an
    // empty source shows `policyMissing`.
    KelvraVPNDisclosureView(KelvraLanguage language, std::function<void()> onAccept, std::function<void()> onCancel,
                            PrivacyPolicySource privacyPolicy, QWidget* parent = nullptr);

    static Texts texts(KelvraLanguage language);

    KelvraLanguage language() const { return m_language; }
    // The page on top of the view's stack: 0 the disclosure, 1 the privacy policy.
    int currentPage() const;
    void showPrivacyPolicy();
    void showDisclosure();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* buildDisclosurePage(const Texts& texts);
    QWidget* buildPrivacyPage(const Texts& texts);

    KelvraLanguage m_language;
    std::function<void()> m_onAccept;
    PrivacyPolicySource m_privacyPolicy;
    std::function<void()> m_onCancel;
    QStackedWidget* m_stack;
};

} // namespace kelvra
