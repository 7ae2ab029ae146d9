#pragma once
// Presenting a platform sheet from a view's state, driven by a flag (PlatformSheetModifier)
// or by an optional item (PlatformSheetItemModifier). The content is built each time the
// sheet opens. When the sheet closes by any means, the state goes back (the flag to false,
// the item to none) and then `onDismiss` runs, exactly once per sheet. A sheet that goes
// away with its presenter (the presenting view is deleted) runs nothing: its owner is gone.

#include "ApplicationLibrary/foundation/PlatformSheet.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace kelvra {

// What the two modifiers share: one sheet at a time over `host`'s window.
class PlatformSheetPresenter : public QObject {
    Q_OBJECT

public:
    // The presenter is a child of `host` and lives as long as it.
    PlatformSheetPresenter(QWidget* host, PlatformSheetSize size, std::function<void()> onDismiss);
    ~PlatformSheetPresenter() override;

    // The open sheet, or null.
    PlatformSheet* sheet() const { return m_sheet; }
    PlatformSheetSize size() const { return m_size; }

Q_SIGNALS:
    // After every dismissal, once `onDismiss` has run.
    void dismissed();

protected:
    // Opens a sheet around `content`.
    void openSheet(QWidget* content);
    // Closes the open sheet at the owner's request (its state already says "closed").
    void closeSheet();
    // The sheet closed by itself (the user, the content): set the state to "closed".
    virtual void sheetClosedByItself() = 0;

private:
    void finished(PlatformSheet* sheet);

    QWidget* m_host;
    PlatformSheetSize m_size;
    std::function<void()> m_onDismiss;
    QPointer<PlatformSheet> m_sheet;
    bool m_ownerClosing = false;
};

class PlatformSheetModifier : public PlatformSheetPresenter {
    Q_OBJECT
    Q_PROPERTY(bool isPresented READ isPresented WRITE setPresented NOTIFY isPresentedChanged)

public:
    PlatformSheetModifier(QWidget* host, PlatformSheetSize size, std::function<void()> onDismiss,
                          std::function<QWidget*()> content);

    bool isPresented() const { return m_isPresented; }
    void setPresented(bool presented);

Q_SIGNALS:
    void isPresentedChanged(bool isPresented);

protected:
    void sheetClosedByItself() override;

private:
    std::function<QWidget*()> m_content;
    bool m_isPresented = false;
};

// The sheet is shown while an item is present, with content built from it; a different item
// replaces the sheet (the old one is dismissed first). `onItemChanged` tells the owner each
// change, including the clearing when the user closes the sheet.
template <typename Item>
class PlatformSheetItemModifier : public PlatformSheetPresenter {
public:
    PlatformSheetItemModifier(QWidget* host, PlatformSheetSize size, std::function<void()> onDismiss,
                              std::function<QWidget*(const Item&)> content)
        : PlatformSheetPresenter(host, size, std::move(onDismiss))
        , m_content(std::move(content))
    {
    }

    const std::optional<Item>& item() const { return m_item; }

    void setItem(std::optional<Item> item)
    {
        if (m_item == item) {
            return;
        }
        const bool wasShown = m_item.has_value();
        m_item = std::move(item);
        notify();
        if (wasShown) {
            closeSheet();
        }
        if (m_item && m_content) {
            openSheet(m_content(*m_item));
        }
    }

    void setOnItemChanged(std::function<void(const std::optional<Item>&)> onItemChanged)
    {
        m_onItemChanged = std::move(onItemChanged);
    }

protected:
    void sheetClosedByItself() override
    {
        m_item.reset();
        notify();
    }

private:
    void notify()
    {
        if (m_onItemChanged) {
            const auto onItemChanged = m_onItemChanged;
            onItemChanged(m_item);
        }
    }

    std::function<QWidget*(const Item&)> m_content;
    std::function<void(const std::optional<Item>&)> m_onItemChanged;
    std::optional<Item> m_item;
};

// A flag-driven sheet over `host`, closed at first.
PlatformSheetModifier* platformSheet(QWidget* host, PlatformSheetSize size, std::function<void()> onDismiss,
                                     std::function<QWidget*()> content);

// An item-driven sheet over `host`, without an item at first.
template <typename Item>
PlatformSheetItemModifier<Item>* platformSheet(QWidget* host, PlatformSheetSize size, std::function<void()> onDismiss,
                                               std::function<QWidget*(const Item&)> content)
{
    return new PlatformSheetItemModifier<Item>(host, size, std::move(onDismiss), std::move(content));
}

} // namespace kelvra
