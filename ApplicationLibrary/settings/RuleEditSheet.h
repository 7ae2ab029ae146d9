#pragma once
// What the on-demand rule editors share (OnDemandRuleEditView, EvaluateConnectionRuleEditView):
// a sheet over a copy of a rule, with children named after the editor, an action picker, a
// probe URL field, rows rebuilt as the copy changes, and the bar with Cancel and a confirm
// button. Confirming hands the copy on (RuleEditor) only while it is acceptable; any other
// way of closing is Cancel, whatever was changed meanwhile.

#include "ApplicationLibrary/foundation/PlatformSheet.h"

#include <QComboBox>
#include <QWidget>

#include <functional>

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kelvra {

class RuleEditSheet : public QWidget {
    Q_OBJECT

protected:
    // `name` is the editor's object name, the prefix of its children's.
    RuleEditSheet(const QString& name, QWidget* parent);

    QString childName(const char* child) const;
    // The column the editor's sections go into.
    QVBoxLayout* column() const { return m_column; }

    // A picker of `cases` named by `nameOf`, showing `current`; `chosen` gets each choice.
    template <typename Action, typename Cases, typename NameOf>
    QComboBox* actionPicker(const Cases& cases, NameOf nameOf, Action current, std::function<void(Action)> chosen)
    {
        auto* picker = new QComboBox;
        picker->setObjectName(childName("action"));
        for (Action action : cases) {
            picker->addItem(nameOf(action), int(action));
        }
        picker->setCurrentIndex(picker->findData(int(current)));
        connect(picker, &QComboBox::activated, this, [picker, chosen](int index) { chosen(Action(picker->itemData(index).toInt())); });
        return picker;
    }
    // The probe URL field showing `url`; `edited` gets each edit.
    QLineEdit* probeField(const QString& url, std::function<void(const QString&)> edited);
    // Lays the sheet out under `title`, with Cancel and the confirm button `confirmText`
    // named `confirmName`; returns the confirm button.
    QPushButton* layOut(const QString& title, const QString& confirmText, const char* confirmName);

    // Empties a list of rows the editor rebuilds.
    static void clearRows(QVBoxLayout* rows);
    // Opens `editor` in a window-modal sheet of `size` over `parent`'s window.
    template <typename Editor>
    static Editor* presentInSheet(Editor* editor, PlatformSheetSize size, QWidget* parent)
    {
        auto* sheet = new PlatformSheet(editor, size, parent);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
        return editor;
    }

    virtual bool isAcceptable() const = 0;
    // Hands the copy on.
    virtual void deliver() = 0;

private:
    void confirm();

    QString m_name;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_column = nullptr;
};

// A sheet editing a copy of a `Rule`, which confirming hands to `onSave`.
template <typename Rule>
class RuleEditor : public RuleEditSheet {
public:
    const Rule& rule() const { return m_rule; }

protected:
    RuleEditor(const QString& name, Rule rule, std::function<void(Rule)> onSave, QWidget* parent)
        : RuleEditSheet(name, parent)
        , m_rule(std::move(rule))
        , m_onSave(std::move(onSave))
    {
    }

    void deliver() override
    {
        if (m_onSave) {
            m_onSave(m_rule);
        }
    }

    Rule m_rule;

private:
    std::function<void(Rule)> m_onSave;
};

} // namespace kelvra
