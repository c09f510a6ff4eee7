#pragma once

#include <QList>

// The channels the main window showed, for its back and forward buttons.
// Going to a channel drops the entries ahead; the same channel twice in a row
// is one entry.
class NavigationHistory {
public:
    void visit(int channelId);
    bool canGoBack() const { return m_index > 0; }
    bool canGoForward() const { return m_index + 1 < m_entries.size(); }
    // The channel to show; 0 when there is none that way.
    int back();
    int forward();
    int current() const { return m_index >= 0 ? m_entries.at(m_index) : 0; }

private:
    QList<int> m_entries;
    int m_index = -1;
};
