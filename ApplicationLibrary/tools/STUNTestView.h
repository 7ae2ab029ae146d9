#pragma once
// The "STUN Test" page of the tools: the server, the outbound row while a tunnel can carry
// the test, the start and cancel button and, once a run has reported, the external address,
// latency and the NAT's mapping and filtering. All logic is the model's; the page forwards
// whether the run goes through the service at the moment of the press, and cancels a
// running test when it goes away.

#include "ApplicationLibrary/tools/STUNTestViewModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;

namespace kelvra {

class AccentPlainButton;
class ExtensionEnvironments;
class FormSection;

// The colour of a NAT behaviour code: 1 green, 2 yellow, 3 red, anything else the text colour.
QColor natBehaviourColor(qint32 code);

class STUNTestView : public QWidget {
    Q_OBJECT

public:
    // `environments` may be null (no tunnel state: tests run in the application).
    explicit STUNTestView(ExtensionEnvironments* environments, QWidget* parent = nullptr);
    ~STUNTestView() override;

    STUNTestViewModel* model() const { return m_model; }
    // Overrides where the run goes (tests); by default testsThroughService().
    void setThroughService(std::function<bool()> throughService) { m_throughService = std::move(throughService); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct ResultRow {
        QWidget* row = nullptr;
        QLabel* value = nullptr;
        QWidget* spinner = nullptr;
        qint32 ownPhase = 0;
    };

    void syncResults();
    void press();

    QPointer<ExtensionEnvironments> m_environments;
    STUNTestViewModel* m_model;
    std::function<bool()> m_throughService;
    QLineEdit* m_server = nullptr;
    AccentPlainButton* m_button = nullptr;
    FormSection* m_results = nullptr;
    QList<ResultRow> m_rows; // address, latency, mapping, filtering
    QWidget* m_unsupported = nullptr;
};

} // namespace kelvra
