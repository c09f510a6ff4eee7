/*
 * Keeps a short list of search words, newest first and without duplicates, and copies it to the
 * defaults. The constructor filters what it reads; add(), remove() and clear() change the list and
 * then call store(), while save() also has the defaults written out at once.
 */
#include "search/RecentSearches.h"

#include "platform/UserDefaults.h"

#include <QVariantList>

namespace {
// Longer texts are not words anyone typed into the field.
constexpr qsizetype kMaxWordLength = 100;
}

RecentSearches::RecentSearches(UserDefaults& defaults, int limit) : m_defaults(defaults), m_limit(qMax(1, limit)) {
    const QVariant stored = m_defaults.objectForKey(QString::fromLatin1(kDefaultsKey));
    for (const QVariant& item : stored.toList()) {
        if (item.typeId() != QMetaType::QString) continue;
        const QString word = item.toString().trimmed();
        // Too long a word is dropped here, while add() cuts it.
        if (word.isEmpty() || word.size() > kMaxWordLength || m_items.contains(word)) continue;
        m_items.append(word);
        if (m_items.size() == m_limit) break;
    }
}

void RecentSearches::add(const QString& keyword) {
    const QString word = keyword.trimmed().left(kMaxWordLength);
    if (word.isEmpty()) return;
    // Removing first keeps the word single: with a limit of 3, adding b to a, b, c gives b, a, c,
    // and adding d then gives d, b, a.
    m_items.removeAll(word);
    m_items.prepend(word);
    while (m_items.size() > m_limit) m_items.removeLast();
    store();
}

bool RecentSearches::remove(const QString& keyword) {
    if (m_items.removeAll(keyword) == 0) return false;
    store();
    return true;
}

void RecentSearches::clear() {
    m_items.clear();
    store();
}

void RecentSearches::store() {
    // The defaults write themselves back from the event loop.
    m_defaults.setObject(QVariant(m_items), QString::fromLatin1(kDefaultsKey));
}

void RecentSearches::save() {
    store();
    m_defaults.synchronize();
}
