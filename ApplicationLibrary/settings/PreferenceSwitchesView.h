#pragma once
// A settings page of switches over shared-preference keys (PreferenceSwitchesModel): a
// progress indicator while the keys are read, then a grouped form of one switch section per
// key, each labelled by its title over its rendered Markdown description, and the Reset
// button, under the model's notice of what a change does to the running tunnel. The alert
// shows over both states. The switches are built with the values read, so showing them
// starts no write.

#include "ApplicationLibrary/settings/PreferenceSwitchesModel.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QStackedLayout;

namespace kelvra {

class GroupedForm;

class PreferenceSwitchesView : public QWidget {
    Q_OBJECT

public:
    // Takes ownership of `model`; `name` prefixes the children's object names.
    PreferenceSwitchesView(PreferenceSwitchesModel* model, const QString& title, const QString& name, QWidget* parent = nullptr);

    PreferenceSwitchesModel* model() const { return m_model; }
    QProgressBar* progress() const { return m_progress; }
    GroupedForm* form() const { return m_form; }
    // The notice over the switches; null while the keys are read.
    QLabel* notice() const { return m_notice; }

    // The words of each notice, as English keys.
    static QString noticeText(PreferenceSwitchesModel::Notice notice);

private:
    void showState();
    void buildForm();
    void showNotice();

    PreferenceSwitchesModel* m_model;
    QString m_name;
    QStackedLayout* m_stack = nullptr;
    QProgressBar* m_progress = nullptr;
    GroupedForm* m_form = nullptr;
    QLabel* m_notice = nullptr;
};

} // namespace kelvra
