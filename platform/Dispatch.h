#pragma once

#include <functional>

class QThreadPool;

// The main queue and the global queues.
// dispatchMain queues fn to the main (GUI) thread; it never runs inline.
void dispatchMain(std::function<void()> fn);
// Runs fn on the main thread after `ms` milliseconds.
void dispatchMainAfter(int ms, std::function<void()> fn);
// Runs fn on the global thread pool.
void dispatchGlobal(std::function<void()> fn);
// Deletes a one-thread pool once the work queued on it so far is done,
// without waiting for that here (deleting it at once would).
void deletePoolWhenDone(QThreadPool* pool);
// True on the thread that owns the application object.
bool isMainThread();
