#pragma once
// The "STUN Test" page of the tools: the server, the outbound row while a tunnel can carry
// the test, the start and cancel button and, once a run has reported, the external address,
// latency and the NAT's mapping and filtering. All logic is the model's (ToolTestPage.h: the
// page's visit and its button).

#include "ApplicationLibrary/tools/STUNTestViewModel.h"
#include "ApplicationLibrary/tools/ToolTestPage.h"

class QLineEdit;

namespace kelvra {

class FormSection;

// The colour of a NAT behaviour code: 1 green, 2 yellow, 3 red, anything else the text colour.
QColor natBehaviourColor(qint32 code);

class STUNTestView : public ToolTestPage {
    Q_OBJECT

public:
    // `environments` may be null (no tunnel state: tests run in the application).
    explicit STUNTestView(ExtensionEnvironments* environments, QWidget* parent = nullptr);

    STUNTestViewModel* model() const { return m_model; }

protected:
    void startRun(bool throughService) override;
    void loadSettings() override;

private:
    STUNTestView(ExtensionEnvironments* environments, STUNTestViewModel* model, QWidget* parent);
    void syncResults();

    STUNTestViewModel* m_model;
    QLineEdit* m_server = nullptr;
    FormSection* m_results = nullptr;
    QList<FigureRow> m_rows; // address, latency, mapping, filtering
    QWidget* m_unsupported = nullptr;
};

} // namespace kelvra
