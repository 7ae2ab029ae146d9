/*
 * Declares a widget whose appearance follows from two titles and a loading flag. The base class
 * holds the whole behaviour but has a protected constructor, so callers create one of the two
 * subclasses, which differ only in the kind of button they pass up.
 */
#pragma once
// A text button with a loading state: while loading it shows `loadingTitle`, cannot be
// pressed (even when enabled) and has a KelvraProgressLine 10 pixels below it. The
// widget's own enabled state is the caller's `enabled`.

#include "ApplicationLibrary/foundation/KelvraTextButton.h"

#include <QWidget>

#include <functional>

namespace kelvra {

class KelvraProgressLine;

class KelvraLoadingButton : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle)
    Q_PROPERTY(QString loadingTitle READ loadingTitle WRITE setLoadingTitle)
    Q_PROPERTY(bool loading READ isLoading WRITE setLoading)

public:
    // Part of the widget's height only while the progress line is visible.
    static constexpr int progressSpacing = 10;

    QString title() const { return m_title; }
    void setTitle(const QString& title);
    QString loadingTitle() const { return m_loadingTitle; }
    void setLoadingTitle(const QString& loadingTitle);
    bool isLoading() const { return m_loading; }
    void setLoading(bool loading);

    KelvraTextButton* button() const { return m_button; }
    KelvraProgressLine* progressLine() const { return m_progressLine; }

protected:
    // Takes over `button`, which must not be null because the constructor uses it at once.
    KelvraLoadingButton(KelvraTextButton* button, const QString& title, const QString& loadingTitle, bool loading,
                        bool enabled, QWidget* parent);

private:
    // Has to run after each change to the titles or the flag, since the children do not read these
    // fields themselves.
    void refresh();

    // Both children are owned by this widget through Qt's parent relation, so there is no
    // destructor to delete them.
    KelvraTextButton* m_button;
    KelvraProgressLine* m_progressLine;
    // Both titles are kept, so changing the one not on show has no visible effect until the
    // loading state switches.
    QString m_title;
    QString m_loadingTitle;
    bool m_loading;
};

class KelvraLoadingPrimaryButton : public KelvraLoadingButton {
    Q_OBJECT
public:
    KelvraLoadingPrimaryButton(const QString& title, const QString& loadingTitle, bool loading, bool enabled,
                               std::function<void()> action, QWidget* parent = nullptr);
};

class KelvraLoadingDestructiveButton : public KelvraLoadingButton {
    Q_OBJECT
public:
    KelvraLoadingDestructiveButton(const QString& title, const QString& loadingTitle, bool loading, bool enabled,
                                   std::function<void()> action, QWidget* parent = nullptr);
};

} // namespace kelvra
