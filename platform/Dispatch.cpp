/*
 * Runs callables on the application's thread, at once or after a delay, or on Qt's global pool.
 * Work for the main thread goes through the application object's event queue, so it needs that
 * object and a running event loop.
 */
#include "platform/Dispatch.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>

void dispatchMain(std::function<void()> fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        qCWarning(lcPlatform) << "dispatchMain without an application object; dropped";
        return;
    }
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

void dispatchMainAfter(int ms, std::function<void()> fn) {
    ms = std::max(ms, 0);
    if (isMainThread()) {
        QTimer::singleShot(ms, QCoreApplication::instance(), std::move(fn));
        return;
    }
    // The timer is started on the main thread: worker threads may have no event loop.
    dispatchMain([ms, fn = std::move(fn)]() mutable {
        // The delay starts counting only when the main thread reaches this call.
        QTimer::singleShot(ms, QCoreApplication::instance(), std::move(fn));
    });
}

void dispatchGlobal(std::function<void()> fn) {
    QThreadPool::globalInstance()->start(std::move(fn));
}

void deletePoolWhenDone(QThreadPool* pool) {
    // On a one-thread pool this task runs after those queued before it. The deletion then moves to
    // the main thread, because the pool's destructor waits for its threads and would wait for
    // itself here.
    pool->start([pool] {
        dispatchMain([pool] {
            pool->waitForDone();
            delete pool;
        });
    });
}

bool isMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}
