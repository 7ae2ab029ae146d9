#pragma once
// The state of the custom terminal configuration editor of one appearance: the text, loaded
// from its preference and stored 0.3 s after the last change (a pending store survives the
// page), and its replacement by the text of an imported or dropped file. The text is never
// parsed or reformatted. Files over 256 KiB and bytes that are not UTF-8 are refused with
// an alert, and nothing changes.

#include "ApplicationLibrary/foundation/BaseViewModel.h"
#include "ApplicationLibrary/terminalappearance/TerminalAppearanceScheme.h"
#include "Library/core/CancellationToken.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>

class QMimeData;

namespace kelvra {

class EditGhosttyConfigViewModel : public BaseViewModel {
    Q_OBJECT

public:
    using Scheme = TerminalAppearanceScheme;
    // The wait before a store; cancelled by the next change (tests give their own clock).
    using Sleep = std::function<QCoro::Task<void>(std::chrono::milliseconds, CancellationToken)>;

    static constexpr std::chrono::milliseconds saveDelay { 300 };
    static constexpr qint64 maximumFileSize = 256 * 1024;
    static const QString errorDomain;
    static const QString importAction;

    explicit EditGhosttyConfigViewModel(Scheme scheme, Sleep sleep = {}, QObject* parent = nullptr);

    Scheme scheme() const { return m_scheme; }
    const QString& content() const { return m_content; }

    // Reads the stored text; ends the loading state.
    QCoro::Task<void> loadContent();
    // A change of the text by the user: kept at once, stored after the pause.
    void setContent(const QString& text);

    // The file chosen in the file dialog.
    QCoro::Task<void> importFile(QString path);
    // A drop: the first URL's file, else the data of the first format. False when the drop
    // carries nothing to take.
    bool handleDrop(const QMimeData& data);

    // The whole file, read away from the main thread's caller; throws the errors the
    // alert shows.
    static QByteArray readSelectedFile(const QString& path);
    // Makes decoded `bytes` the text; throws when they are too large or not UTF-8.
    void applyFileData(const QByteArray& bytes);

Q_SIGNALS:
    void contentChanged();
    void loaded();

private:
    void scheduleSave(const QString& text);

    Scheme m_scheme;
    Sleep m_sleep;
    QString m_content;
    bool m_changed = false;
    CancellationToken m_pendingSave;
};

} // namespace kelvra
