/*
 * Moves an index over the visited channels; only visit changes the list.
 */
#include "mainwindow/NavigationHistory.h"

void NavigationHistory::visit(int channelId) {
    if (current() == channelId) return;
    // Before the first visit m_index is -1, so this keeps zero entries.
    m_entries = m_entries.mid(0, m_index + 1);
    m_entries.append(channelId);
    m_index = int(m_entries.size()) - 1;
}

int NavigationHistory::back() { return canGoBack() ? m_entries.at(--m_index) : 0; }

int NavigationHistory::forward() { return canGoForward() ? m_entries.at(++m_index) : 0; }
