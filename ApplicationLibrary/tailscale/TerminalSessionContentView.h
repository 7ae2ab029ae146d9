#pragma once
// The content of one SSH window: the terminal, and over it the phase's overlay: while
// connecting a spinner with the peer's authentication banner (links to http and https
// addresses open on a click), once finished a bar at the bottom with the end reason and
// "Close". Main thread only.

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace kelvra {

class TailsshTerminalSurfaceView;
class TerminalWrapperViewModel;

class TerminalSessionContentView : public QWidget {
    Q_OBJECT

public:
    static constexpr int bannerMaximumWidth = 480;

    TerminalSessionContentView(TerminalWrapperViewModel* viewModel, bool isActive, QWidget* parent = nullptr);

    // Run by "Close" instead of closing the window, when set.
    std::function<void()> onCloseSession;

    TailsshTerminalSurfaceView* surfaceView() const { return m_surface; }

    // The banner as rich text: the text escaped, line breaks kept, and every http or https
    // address a link in `linkColor`, underlined.
    static QString bannerHtml(const QString& banner, const QColor& linkColor);
    // Whether a link of the banner may be opened: only http and https.
    static bool isOpenableBannerLink(const QString& link);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void placeOverlays();
    void closeSession();

    TerminalWrapperViewModel* m_viewModel;
    TailsshTerminalSurfaceView* m_surface;
    QWidget* m_connecting;
    QWidget* m_spinner;
    QWidget* m_bannerBox;
    QLabel* m_banner;
    QWidget* m_endBar;
    QLabel* m_endMessage;
    QPushButton* m_close;
};

} // namespace kelvra
