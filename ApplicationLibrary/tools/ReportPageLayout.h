#pragma once
// The frame every report page shares: the toolbar row on top, and below it a grouped form
// with a centred progress indicator over it (and whatever else the page centres there).

class QGridLayout;
class QProgressBar;
class QString;
class QWidget;

namespace kelvra {

class GroupedForm;

struct ReportPageLayout {
    QWidget* toolbar = nullptr;
    GroupedForm* form = nullptr;
    QProgressBar* progress = nullptr;
    // The form's cell, for further centred overlays.
    QGridLayout* overlay = nullptr;

    // Lays `page` out; the children are named "<name>.form" and "<name>.progress".
    static ReportPageLayout make(QWidget* page, const QString& name);
};

} // namespace kelvra
