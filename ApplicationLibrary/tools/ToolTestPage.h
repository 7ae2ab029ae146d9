#pragma once
// What the tool test pages (network quality, STUN) share: the form with the outbound row,
// the start and cancel button, the cells of the figures, and the page's visit: showing it
// loads the model's settings, pressing starts or cancels a run (through the service when the
// page says so at the moment of the press), and no test outlives the page.
//
// Who owns what: the page owns its model (its first child) and the model owns its run.
// Leaving the page (hiding it) cancels the run through the model, which the page then shows.
// Destroying the page, shown or not, destroys the model with it, and the model's end stops
// the run without a word to anyone: by then the page's own parts are gone, so nothing of the
// teardown may reach back into the page.

#include "ApplicationLibrary/tools/ToolTestViewModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;

namespace kelvra {

class AccentPlainButton;
class ExtensionEnvironments;
class GroupedForm;

// The label of the start and cancel buttons of the test pages: "Start Test" with
// "play.fill" or "Cancel Test" with "stop.fill".
QWidget* testButtonLabel(bool running);
// Turns a label made by testButtonLabel into the other one.
void setTestButtonLabel(QWidget* label, bool running);

class ToolTestPage : public QWidget {
    Q_OBJECT

public:
    // Overrides where the run goes (tests); by default testsThroughService().
    void setThroughService(std::function<bool()> throughService) { m_throughService = std::move(throughService); }

protected:
    // What the page shows of one figure: its title and symbol, and the phase that measures it.
    struct FigureLine {
        const char* title;
        const char* symbol;
        qint32 phase;
        const char* name;
    };
    // A figure's row: in its cell a spinner while its phase runs, then the value, right-aligned.
    struct FigureRow {
        QWidget* row = nullptr;
        QWidget* cell = nullptr;
        QLabel* value = nullptr;
        QWidget* spinner = nullptr;
        qint32 ownPhase = 0;
    };

    // `name` is the page's object name, the prefix of its children's; the page takes `model`.
    ToolTestPage(const QString& name, const QString& title, ExtensionEnvironments* environments, ToolTestViewModel* model,
        QWidget* parent);

    GroupedForm* form() const { return m_form; }
    QString childName(const QString& child) const;
    QWidget* outboundRow();
    // Adds the "Action" section with the start and cancel button.
    void addActionSection();
    FigureRow figureRow(const FigureLine& line);

    virtual void startRun(bool throughService) = 0;
    virtual void loadSettings() = 0;

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void press();

    QString m_name;
    QPointer<ExtensionEnvironments> m_environments;
    ToolTestViewModel* m_model;
    std::function<bool()> m_throughService;
    GroupedForm* m_form = nullptr;
    AccentPlainButton* m_button = nullptr;
};

} // namespace kelvra
