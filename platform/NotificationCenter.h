#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <mutex>
#include <vector>

// Named notifications between subsystems. Delivery happens synchronously on the
// posting thread; an observer whose receiver is destroyed is dropped.
struct Notification {
    QString name;
    QObject* object = nullptr;   // the sender, not owned; may be null
    QVariantMap userInfo;
};

class NotificationCenter {
public:
    using Callback = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    // `object` filters by sender when set; null observes every sender.
    // Returns a token usable with removeObserver(token).
    quint64 addObserver(const QString& name, QObject* receiver, Callback callback,
                        QObject* object = nullptr);
    void removeObserver(quint64 token);
    // Removes every observation of `receiver`, or only those of `name` when given.
    void removeObserver(QObject* receiver, const QString& name = QString());

    void post(const QString& name, QObject* object = nullptr,
              const QVariantMap& userInfo = QVariantMap());

    int observerCount(const QString& name) const;

private:
    struct Entry {
        quint64 token;
        QString name;
        QPointer<QObject> receiver;
        bool hadReceiver;
        QPointer<QObject> object;
        bool filtersObject;
        Callback callback;
    };
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
    quint64 m_nextToken = 1;
};
