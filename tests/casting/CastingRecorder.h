/*
 * Turns the callbacks of two casting delegates into lists that can be inspected afterwards, and
 * supplies the event pumping that lets those callbacks arrive. Each recorded callback appends one
 * entry, so a list keeps arrival order and repeats, and nothing here empties it between steps. The
 * lists have no lock: callbacks and readers must share the thread that calls the wait helpers.
 */
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QThread>

#include <functional>

#include "casting/CGUpnpMediaControllerDelegate.h"
#include "casting/PLocalPushControllerDelegate.h"

// Keeps what the casting facade reports on the GUI thread.
struct CastingRecorder : CGUpnpMediaControllerDelegate, PLocalPushControllerDelegate {
    QList<CGUpnpDevice> added, removed, renamed;
    QList<QPair<QString, QString>> answers;  // result, stamp
    QList<QPair<QString, QString>> renderers;
    QList<QPair<quint32, QString>> pushes;
    QList<quint32> plays;
    QList<QPair<quint32, qint64>> seeks;
    // Position and duration as passed in; the result code is dropped, so an entry alone does not
    // prove the query succeeded.
    QList<QPair<qint64, qint64>> positions;
    QList<quint32> volumesSet;
    QList<QString> states;

    void deviceAdded(const CGUpnpDevice& d) override { added << d; }
    void deviceRemoved(const CGUpnpDevice& d) override { removed << d; }
    void actionResponsed(const QString& r, const QString& stamp) override { answers << qMakePair(r, stamp); }
    void deviceEvent(const QString&, const QString&, const QMap<QString, QString>&) override {}
    void deviceInfoUpdated(const CGUpnpDevice& d) override { renamed << d; }

    void OnMRAdded(const QString& uuid, const QString& name, int) override { renderers << qMakePair(uuid, name); }
    QList<QString> renderersGone;
    void OnMRRemoved(const QString& uuid) override { renderersGone << uuid; }
    void OnPushFileResult(quint32 r, const QString&, const QString& path) override { pushes << qMakePair(r, path); }
    void OnPlayResult(quint32 r, const QString&) override { plays << r; }
    void OnGetPositionInfoResult(quint32, const QString&, qint64 at, qint64 d) override { positions << qMakePair(at, d); }
    void OnSeekResult(quint32 r, const QString&, qint64 p) override { seeks << qMakePair(r, p); }
    void OnSetVolumeResult(quint32 r, const QString&) override { volumesSet << r; }
    void OnGetVolumeResult(quint32, const QString&, const QString&, quint32) override {}
    void OnGetTransportInfoResult(quint32, const QString&, const QString& state, const QString&, const QString&) override {
        states << state;
    }
};

// Runs the GUI thread's events until `done` holds or the time is up.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 15000) {
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // timeout of 0.
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns once nothing is pending, so without this pause the loop would spin
        // a core.
        QThread::msleep(5);
    }
    return true;
}

// Runs the GUI thread's events for a while.
inline void settle(int ms) {
    // The condition never holds, so the timeout is the normal way out and its false result is
    // ignored.
    waitUntil([] { return false; }, ms);
}

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
