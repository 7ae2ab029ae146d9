#pragma once
// The ready-made way to put a terminal into a screen: a container widget showing one
// TerminalViewState through an AppTerminalView. It keeps the terminal's light or dark scheme
// equal to its own palette's, and, when asked, ties the terminal's keyboard focus to a focus
// state of the screen in both directions. Main thread only.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace kelvra {

class AppTerminalView;
class TerminalViewState;

// A screen's focus state as two functions: whether it wants the terminal focused, and how
// the terminal tells it that it gained (true) or lost (false) focus.
struct TerminalFocusBinding {
    std::function<bool()> read;
    std::function<void(bool)> write;

    // An optional-value focus state: focused exactly while it holds `value`; gaining focus
    // stores `value`, losing it clears the state whatever it held.
    template <typename Value>
    static TerminalFocusBinding forValue(std::function<std::optional<Value>()> get,
        std::function<void(std::optional<Value>)> set, Value value)
    {
        return { [get, value] { return get() == value; },
            [set, value](bool focused) { set(focused ? std::optional<Value>(value) : std::nullopt); } };
    }
};

class TerminalSurfaceView : public QWidget {
    Q_OBJECT

public:
    explicit TerminalSurfaceView(TerminalViewState* context, QWidget* parent = nullptr);
    ~TerminalSurfaceView() override;

    // Ties focus to `binding`.
    void focused(TerminalFocusBinding binding);
    // As `focused`, and each time the view appears the binding is told the terminal wants
    // focus.
    void focusedOnAppear(TerminalFocusBinding binding);

    AppTerminalView* terminalView() const { return m_view; }
    TerminalViewState* context() const { return m_context; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyToView(bool making);
    void updateView();
    void installFocusHandler();
    void scheduleFocusSynchronization();
    void applyColorScheme();

    QPointer<TerminalViewState> m_context;
    AppTerminalView* m_view = nullptr;
    std::optional<TerminalFocusBinding> m_focusBinding;
    bool m_focusOnAppear = false;
};

} // namespace kelvra
