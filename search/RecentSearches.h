#pragma once

#include <QString>
#include <QStringList>

class UserDefaults;

// The recent searches, newest first and each once, kept under the user
// default "recentsearchInfo", which every change sets.
class RecentSearches {
public:
    static constexpr const char* kDefaultsKey = "recentsearchInfo";
    static constexpr int kDefaultLimit = 10;

    // Reads what the defaults hold; only texts are taken, at most `limit`.
    explicit RecentSearches(UserDefaults& defaults, int limit = kDefaultLimit);

    QStringList items() const { return m_items; }
    // The word goes to the front; an older copy of it goes away. Blank words
    // are not kept.
    void add(const QString& keyword);
    // False when the word was not among them.
    bool remove(const QString& keyword);
    void clear();
    // Sets the list in the defaults and writes their file now (shutdown).
    void save();

private:
    void store();

    UserDefaults& m_defaults;
    int m_limit;
    QStringList m_items;
};
