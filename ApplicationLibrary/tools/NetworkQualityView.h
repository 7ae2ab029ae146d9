#pragma once
// The "Network Quality" page of the tools: the test's settings, the start and cancel
// button and, once a run has reported, the five figures with their accuracy. All logic is
// the model's (ToolTestPage.h: the page's visit and its button).

#include "ApplicationLibrary/tools/NetworkQualityViewModel.h"
#include "ApplicationLibrary/tools/ToolTestPage.h"

class QAbstractButton;
class QComboBox;
class QLineEdit;

namespace kelvra {

class FormSection;

class NetworkQualityView : public ToolTestPage {
    Q_OBJECT

public:
    // `environments` may be null (no tunnel state: tests run in the application).
    explicit NetworkQualityView(ExtensionEnvironments* environments, QWidget* parent = nullptr);

    NetworkQualityViewModel* model() const { return m_model; }

protected:
    void startRun(bool throughService) override;
    void loadSettings() override;

private:
    struct ResultRow {
        FigureRow figure;
        QLabel* accuracy = nullptr;
    };

    NetworkQualityView(ExtensionEnvironments* environments, NetworkQualityViewModel* model, QWidget* parent);
    void syncSettings();
    void syncResults();

    NetworkQualityViewModel* m_model;
    QLineEdit* m_url = nullptr;
    QAbstractButton* m_serial = nullptr;
    QAbstractButton* m_http3 = nullptr;
    QComboBox* m_runtime = nullptr;
    FormSection* m_results = nullptr;
    QList<ResultRow> m_rows;
};

} // namespace kelvra
