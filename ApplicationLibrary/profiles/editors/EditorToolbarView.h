#pragma once
// The strip under the profile-content editor: Undo, Redo and Format, buttons that insert JSON
// punctuation and the two literals, and over them a banner with the last failed check's
// message (at most two lines) that the user can close. It keeps no state: the owner sets the
// flags and the error and hears every press.

#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;
class QScrollArea;

namespace kelvra {

class EditorToolbarView : public QWidget {
    Q_OBJECT

public:
    static inline const QStringList punctuation = { QStringLiteral("\""), QStringLiteral(":"), QStringLiteral(","),
        QStringLiteral("{"), QStringLiteral("}"), QStringLiteral("["), QStringLiteral("]") };
    static inline const QStringList literals = { QStringLiteral("true"), QStringLiteral("false") };

    explicit EditorToolbarView(QWidget* parent = nullptr);

    void setCanUndo(bool canUndo);
    void setCanRedo(bool canRedo);
    // The banner's text, shown as it is; none hides the banner (an empty text still shows it).
    void setConfigurationError(const std::optional<QString>& error);

    QAbstractButton* undoButton() const { return m_undo; }
    QAbstractButton* redoButton() const { return m_redo; }
    QAbstractButton* formatButton() const { return m_format; }
    QWidget* banner() const { return m_banner; }
    QScrollArea* buttonRow() const { return m_row; }

Q_SIGNALS:
    void undo();
    void redo();
    void format();
    void insertSymbol(const QString& symbol);
    void dismissError();

private:
    QWidget* makeBanner();
    QWidget* makeButtons();

    QAbstractButton* m_undo = nullptr;
    QAbstractButton* m_redo = nullptr;
    QAbstractButton* m_format = nullptr;
    QWidget* m_banner = nullptr;
    QLabel* m_errorText = nullptr;
    QScrollArea* m_row = nullptr;
};

} // namespace kelvra
