#pragma once
// What the user chooses on the engine's log page: the level (none follows the engine's
// default), pause, the search text and whether the search field is shown. Owns the page's
// LogDataModel, made last so it can follow every choice. Main thread.

#include "ApplicationLibrary/foundation/BaseViewModel.h"

#include <QString>

#include <optional>

namespace kelvra {

class CommandClient;
class LogDataModel;

class LogViewModel : public BaseViewModel {
    Q_OBJECT
    Q_PROPERTY(bool isPaused READ isPaused WRITE setPaused NOTIFY isPausedChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool isSearching READ isSearching WRITE setSearching NOTIFY isSearchingChanged)

public:
    LogViewModel(CommandClient* commandClient, const QString& searchText, QObject* parent = nullptr);
    ~LogViewModel() override;

    const std::optional<int>& selectedLogLevel() const { return m_selectedLogLevel; }
    void setSelectedLogLevel(std::optional<int> level);
    bool isPaused() const { return m_isPaused; }
    void setPaused(bool paused);
    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    bool isSearching() const { return m_isSearching; }
    void setSearching(bool searching);

    CommandClient* commandClient() const { return m_commandClient; }
    LogDataModel* dataModel() const { return m_dataModel; }

    void togglePause();
    // Closing the search field also empties its text.
    void toggleSearch();

Q_SIGNALS:
    void selectedLogLevelChanged();
    void isPausedChanged();
    void searchTextChanged();
    void isSearchingChanged();

private:
    std::optional<int> m_selectedLogLevel;
    bool m_isPaused = false;
    QString m_searchText;
    bool m_isSearching;
    CommandClient* m_commandClient;
    LogDataModel* m_dataModel = nullptr;
};

} // namespace kelvra
