#pragma once

#include <functional>

// The main queue and the global queues.
// dispatchMain queues fn to the main (GUI) thread; it never runs inline.
void dispatchMain(std::function<void()> fn);
// Runs fn on the main thread after `ms` milliseconds.
void dispatchMainAfter(int ms, std::function<void()> fn);
// Runs fn on the global thread pool.
void dispatchGlobal(std::function<void()> fn);
// True on the thread that owns the application object.
bool isMainThread();
