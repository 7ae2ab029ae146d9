#pragma once
// The state of the terminal appearance page: per appearance the theme name shown and whether
// the custom configuration text applies instead, and the font. Loading reads the seven
// preferences and writes nothing; each user change writes its own preference in its own
// task, which still writes when the page has gone meanwhile.

#include "ApplicationLibrary/terminalappearance/TerminalAppearanceScheme.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

namespace kelvra {

class GhosttyConfigurationViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)

public:
    using Scheme = TerminalAppearanceScheme;

    // The theme names shown for an appearance whose theme preference is empty.
    static const QString defaultLightTheme;
    static const QString defaultDarkTheme;

    explicit GhosttyConfigurationViewModel(QObject* parent = nullptr);

    bool isLoading() const { return m_isLoading; }
    const QString& pickerTheme(Scheme scheme) const;
    bool customEnabled(Scheme scheme) const;
    bool fontFollowTheme() const { return m_fontFollowTheme; }
    const QString& fontFamily() const { return m_fontFamily; }
    double fontSize() const { return m_fontSize; }
    // The whole size the page shows (8 to 32).
    int shownFontSize() const;

    // Each time the page comes on screen; synchronous.
    void loadPreferences();

    // The user's changes. Each returns its write; callers need not await it.
    QCoro::Task<void> customConfigurationToggled(Scheme scheme, bool on);
    QCoro::Task<void> themeSelected(Scheme scheme, QString name);
    QCoro::Task<void> followThemeToggled(bool on);
    QCoro::Task<void> fontFamilySelected(QString name);
    QCoro::Task<void> fontSizeChanged(double size);

Q_SIGNALS:
    void changed();

private:
    QString& pickerThemeField(Scheme scheme);

    bool m_isLoading = true;
    QString m_lightPickerTheme = defaultLightTheme;
    bool m_lightCustomEnabled = false;
    QString m_darkPickerTheme = defaultDarkTheme;
    bool m_darkCustomEnabled = false;
    bool m_fontFollowTheme = true;
    QString m_fontFamily;
    double m_fontSize = 0;
};

} // namespace kelvra
