#pragma once
// The per-application rules editor's routing-mode panel: "Routing mode: …" with the mode's
// name, what applications without a rule of their own do, and the note on "Direct" in full
// VPN mode or on the rules' priority in the other modes. It follows the routing policy in
// force.

#include "ApplicationLibrary/routing/KelvraAppFilterPanel.h"

namespace kelvra {

class KelvraAppFilterEditorViewModel;

class KelvraAppFilterModeSection : public KelvraAppFilterPanel {
    Q_OBJECT

public:
    explicit KelvraAppFilterModeSection(KelvraAppFilterEditorViewModel& model, QWidget* parent = nullptr);

    void refresh();
    void retranslate();

private:
    KelvraAppFilterEditorViewModel& m_model;
    KelvraTextLabel* m_title;
    KelvraTextLabel* m_explanation;
    KelvraTextLabel* m_note;
};

} // namespace kelvra
