#pragma once
// A settings page of switches over shared-preference keys (PreferenceSwitchesModel): a
// progress indicator while the keys are read, then a grouped form of one switch section per
// key, each labelled by its title over its rendered Markdown description, and the Reset
// button. The alert shows over both states. The switches are built with the values read,
// so showing them starts no write.

#include <QWidget>

class QProgressBar;
class QStackedLayout;

namespace kelvra {

class GroupedForm;
class PreferenceSwitchesModel;

class PreferenceSwitchesView : public QWidget {
    Q_OBJECT

public:
    // Takes ownership of `model`; `name` prefixes the children's object names.
    PreferenceSwitchesView(PreferenceSwitchesModel* model, const QString& title, const QString& name, QWidget* parent = nullptr);

    PreferenceSwitchesModel* model() const { return m_model; }
    QProgressBar* progress() const { return m_progress; }
    GroupedForm* form() const { return m_form; }

private:
    void showState();
    void buildForm();

    PreferenceSwitchesModel* m_model;
    QString m_name;
    QStackedLayout* m_stack = nullptr;
    QProgressBar* m_progress = nullptr;
    GroupedForm* m_form = nullptr;
};

} // namespace kelvra
