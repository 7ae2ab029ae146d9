#pragma once
// The "Ping" section of a peer page: a start/stop button in its header, the latest latency
// with its path (direct or DERP-relayed), the endpoint or DERP region, a chart of the recent
// latencies with a millisecond scale while the ping runs, and a status line (error,
// "Connecting...", "No data"). A latency that is not a finite number, or too large for a
// whole number, shows "–".

#include <QStringList>
#include <QWidget>

class QVBoxLayout;

namespace kelvra {

class FormSection;
class TailscalePingViewModel;

class TailscalePingSection : public QWidget {
    Q_OBJECT

public:
    TailscalePingSection(TailscalePingViewModel* model, QString endpointTag, QString peerAddress, QWidget* parent = nullptr);

    // The scale's labels from top to bottom: T, 2T/3, T/3 and "0ms", T = 1.2 × the largest
    // value truncated (at least 1).
    static QStringList scaleLabels(const QList<double>& history);
    // "12 ms" for 12.9; "–" for what is no finite whole number.
    static QString latencyText(double milliseconds);

private:
    void press();
    void sync();

    TailscalePingViewModel* m_model;
    QString m_endpointTag;
    QString m_peerAddress;
    FormSection* m_section;
    QWidget* m_play;
    QWidget* m_stop;
    QWidget* m_body = nullptr;
};

} // namespace kelvra
