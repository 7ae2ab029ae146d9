#pragma once
// The licences screen: the introduction, one row per open-source component with its licence,
// notice and (when it has one) a chevron that opens its web address, and a section, closed
// when the screen opens, with the full licence texts.

#include "ApplicationLibrary/localization/KelvraStrings.h"
#include "ApplicationLibrary/screens/KelvraLicenseTexts.h"
#include "ApplicationLibrary/screens/KelvraOpenSourceComponent.h"

#include <QList>
#include <QWidget>

#include <functional>

namespace kelvra {

class KelvraParagraphList;
class KelvraSymbolLabel;

class KelvraOpenSourceLicensesView : public QWidget {
    Q_OBJECT

public:
    static constexpr int horizontalInset = 24;
    static constexpr int verticalInset = 16;
    static constexpr int spacing = 12;

    // `licenseFolder` holds the two licence text files (the application's resources).
    KelvraOpenSourceLicensesView(const KelvraStrings& strings, const QList<KelvraOpenSourceComponent>& components,
                                 std::function<void()> onBack, QWidget* parent = nullptr,
                                 QString licenseFolder = KelvraLicenseTexts::resourceFolder);

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    KelvraParagraphList* paragraphList() const { return m_paragraphs; }

    // Opens `url` with the desktop's handler when it is an http or https address with a
    // host; anything else is ignored. Returns whether it was handed on.
    static bool openComponentAddress(const QString& url);

private:
    QWidget* buildRow(const KelvraOpenSourceComponent& component);
    QWidget* buildSectionHeader();

    QString m_licenseFolder;
    bool m_expanded = false;
    KelvraSymbolLabel* m_indicator = nullptr;
    KelvraParagraphList* m_paragraphs = nullptr;
};

} // namespace kelvra
