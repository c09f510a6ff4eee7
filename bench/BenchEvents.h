#pragma once

// The GUI thread's own CPU time, and its pending work run to the end, for the
// benches that measure widgets in process.

#include <QCoreApplication>
#include <QEvent>

#include <ctime>

namespace bench {

inline double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Deferred deletions and posted events, painting among them, a few times over.
inline void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

}  // namespace bench
