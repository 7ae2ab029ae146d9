#pragma once
// The content of a profile's QR stream sheet: a turning progress indicator until the
// profile's bytes are read, then the stream itself (QRSSheet).

#include <QByteArray>
#include <QString>
#include <QWidget>

class QStackedLayout;

namespace kelvra {

class QRSSheet;

class ProfileQRSShareView : public QWidget {
    Q_OBJECT

public:
    explicit ProfileQRSShareView(QWidget* parent = nullptr);

    // Shows the stream of `data` as "<name>.bpf"; only the first call counts.
    void showStream(const QString& name, const QByteArray& data);
    // Null while the progress indicator shows.
    QRSSheet* stream() const { return m_stream; }

private:
    QStackedLayout* m_stack;
    QRSSheet* m_stream = nullptr;
};

} // namespace kelvra
