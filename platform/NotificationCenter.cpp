/*
 * Keeps a mutex-guarded list of observers and calls the matching ones on the thread that posts.
 * post() copies the matches under the lock and runs the callbacks after releasing it, so a
 * callback may itself add, remove or post. Entries whose receiver has died are swept out during
 * removals and posts.
 */
#include "platform/NotificationCenter.h"

#include <algorithm>

namespace {

// A null QPointer alone is ambiguous: the observer may have been added without a receiver, which
// is valid and must stay. The flag stored at registration tells the two apart.
bool receiverDied(const QPointer<QObject>& receiver, bool hadReceiver) {
    return hadReceiver && receiver.isNull();
}

}  // namespace

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

quint64 NotificationCenter::addObserver(const QString& name, QObject* receiver, Callback callback,
                                        QObject* object) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Tokens start at 1 and are not reused, so a stale token cannot remove a newer observer.
    const quint64 token = m_nextToken++;
    m_entries.push_back(Entry{token, name, QPointer<QObject>(receiver), receiver != nullptr,
                              QPointer<QObject>(object), object != nullptr, std::move(callback)});
    return token;
}

void NotificationCenter::removeObserver(quint64 token) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&](const Entry& e) {
                                       return e.token == token || receiverDied(e.receiver, e.hadReceiver);
                                   }),
                    m_entries.end());
}

void NotificationCenter::removeObserver(QObject* receiver, const QString& name) {
    // Without this check, null would match every observer that was registered without a receiver.
    if (!receiver) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&](const Entry& e) {
                                       if (receiverDied(e.receiver, e.hadReceiver)) return true;
                                       return e.receiver.data() == receiver &&
                                              (name.isEmpty() || e.name == name);
                                   }),
                    m_entries.end());
}

void NotificationCenter::post(const QString& name, QObject* object, const QVariantMap& userInfo) {
    struct Pending {
        quint64 token;
        QPointer<QObject> receiver;
        bool hadReceiver;
        Callback callback;
    };
    // A snapshot in registration order. Observers added by a callback during this post are not in
    // it and first hear the next one.
    std::vector<Pending> pending;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                       [](const Entry& e) { return receiverDied(e.receiver, e.hadReceiver); }),
                        m_entries.end());
        for (const Entry& e : m_entries) {
            // Names must match exactly, including case. A post with a null `object` reaches only
            // observers without a sender filter.
            if (e.name != name) continue;
            // A filter whose sender died matches nothing, not a newcomer at the same address.
            if (e.filtersObject && (e.object.isNull() || e.object.data() != object)) continue;
            pending.push_back(Pending{e.token, e.receiver, e.hadReceiver, e.callback});
        }
    }

    const Notification note{name, object, userInfo};
    for (const Pending& p : pending) {
        // An earlier observer may have removed this one or destroyed its receiver.
        if (receiverDied(p.receiver, p.hadReceiver)) continue;
        {
            // Held for the lookup only. The mutex is not recursive, so keeping it during the
            // callback would deadlock as soon as that callback used this center.
            std::lock_guard<std::mutex> lock(m_mutex);
            const bool stillObserving = std::any_of(m_entries.begin(), m_entries.end(),
                                                    [&](const Entry& e) { return e.token == p.token; });
            if (!stillObserving) continue;
        }
        // Calling an empty std::function would throw, so an observer without a callback is passed
        // over.
        if (p.callback) p.callback(note);
    }
}

int NotificationCenter::observerCount(const QString& name) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(std::count_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) {
        // Dead receivers can linger in the list until the next sweep, so they are left out of the
        // count here.
        return e.name == name && !receiverDied(e.receiver, e.hadReceiver);
    }));
}
