/*
 * Holds the user's choices and signals only real changes: the setters compare first, so storing an
 * equal value emits nothing. The toggles go through those setters. A non-empty saved search text
 * opens the search field from the start.
 */
#include "ApplicationLibrary/engine/LogViewModel.h"

#include "ApplicationLibrary/engine/LogDataModel.h"

namespace kelvra {

LogViewModel::LogViewModel(CommandClient* commandClient, const QString& searchText, QObject* parent)
    : BaseViewModel(parent)
    , m_searchText(searchText)
    , m_isSearching(!searchText.isEmpty())
    , m_commandClient(commandClient)
{
    // Built in the body because it receives `this`, whose choices have their values by now.
    m_dataModel = new LogDataModel(commandClient, this, this);
}

LogViewModel::~LogViewModel() = default;

void LogViewModel::setSelectedLogLevel(std::optional<int> level)
{
    if (m_selectedLogLevel != level) {
        m_selectedLogLevel = level;
        Q_EMIT selectedLogLevelChanged();
    }
}

void LogViewModel::setPaused(bool paused)
{
    if (m_isPaused != paused) {
        m_isPaused = paused;
        Q_EMIT isPausedChanged();
    }
}

void LogViewModel::setSearchText(const QString& text)
{
    if (m_searchText != text) {
        m_searchText = text;
        Q_EMIT searchTextChanged();
    }
}

void LogViewModel::setSearching(bool searching)
{
    if (m_isSearching != searching) {
        m_isSearching = searching;
        Q_EMIT isSearchingChanged();
    }
}

void LogViewModel::togglePause()
{
    setPaused(!m_isPaused);
}

// The field closes before its text is emptied, so slots on isSearchingChanged still see the old
// text.
void LogViewModel::toggleSearch()
{
    setSearching(!m_isSearching);
    if (!m_isSearching) {
        setSearchText(QString());
    }
}

} // namespace kelvra
