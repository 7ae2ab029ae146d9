#pragma once
// The "Network Quality" page of the tools: the test's settings, the start and cancel
// button and, once a run has reported, the five figures with their accuracy. All logic is
// the model's; the page forwards whether the run goes through the service at the moment of
// the press, and cancels a running test when it goes away.

#include "ApplicationLibrary/tools/NetworkQualityViewModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QLabel;

namespace kelvra {

class AccentPlainButton;
class ExtensionEnvironments;
class FormSection;

// The label of the start and cancel buttons of the test pages: "Start Test" with
// "play.fill" or "Cancel Test" with "stop.fill".
QWidget* testButtonLabel(bool running);
// Turns a label made by testButtonLabel into the other one.
void setTestButtonLabel(QWidget* label, bool running);

class NetworkQualityView : public QWidget {
    Q_OBJECT

public:
    // `environments` may be null (no tunnel state: tests run in the application).
    explicit NetworkQualityView(ExtensionEnvironments* environments, QWidget* parent = nullptr);
    ~NetworkQualityView() override;

    NetworkQualityViewModel* model() const { return m_model; }
    // Overrides where the run goes (tests); by default testsThroughService().
    void setThroughService(std::function<bool()> throughService) { m_throughService = std::move(throughService); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct ResultRow {
        QLabel* value = nullptr;
        QLabel* accuracy = nullptr;
        QWidget* spinner = nullptr;
        qint32 ownPhase = 0;
    };

    void syncSettings();
    void syncButton();
    void syncResults();
    void press();

    QPointer<ExtensionEnvironments> m_environments;
    NetworkQualityViewModel* m_model;
    std::function<bool()> m_throughService;
    QLineEdit* m_url = nullptr;
    QAbstractButton* m_serial = nullptr;
    QAbstractButton* m_http3 = nullptr;
    QComboBox* m_runtime = nullptr;
    AccentPlainButton* m_button = nullptr;
    FormSection* m_results = nullptr;
    QList<ResultRow> m_rows;
    quint64 m_loadGeneration = 0;
};

} // namespace kelvra
