/*
 * Remembers, for each window, which filter was installed on which object, so that
 * windowDestroying() can take them off in one call.
 */
#include "ui/WindowEventFilters.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace {

struct Installed {
    QPointer<QObject> watched;
    QPointer<QObject> filter;
};

// Keyed by the window's address only: it is never dereferenced here.
QHash<const QWidget*, QList<Installed>>& installedFilters() {
    static QHash<const QWidget*, QList<Installed>> filters;
    return filters;
}

}  // namespace

void WindowEventFilters::install(QWidget* window, QObject* watched, QObject* filter) {
    if (!watched || !filter) return;
    watched->installEventFilter(filter);
    if (!window) return;
    QList<Installed>& list = installedFilters()[window];
    // Pairs with a destroyed object or filter are dropped here, so they do not pile up over
    // repeated installs.
    list.removeIf([](const Installed& i) { return !i.watched || !i.filter; });
    list.append(Installed{watched, filter});
}

void WindowEventFilters::windowDestroying(QWidget* window) {
    // take() also forgets the window, so a later one at the same address starts empty.
    const QList<Installed> list = installedFilters().take(window);
    for (const Installed& i : list) {
        if (i.watched && i.filter) i.watched->removeEventFilter(i.filter);
    }
}
