#pragma once

// dlopen for a library with a large tree of dependencies (libmpv: some 175;
// the casting module: GUPnP, libsoup and GIO).
//
// glibc holds its TLS lock for the whole of a dlopen's mapping and
// relocation, and every pthread_create in the process takes that lock; one
// dlopen of the whole tree stalls every thread start elsewhere for as long
// as the tree takes to load (about 0.1 s for libmpv). Here the libraries the
// tree needs and the process has not loaded yet are opened first, one
// dlopen each, those without unloaded needs first, so no thread start waits
// longer than one library's load. The final dlopen of the library itself
// then finds its needs in place.
//
// A dependency is opened ahead only where its file is certainly the one the
// loader itself would pick: found through the loader's cache, with no
// LD_LIBRARY_PATH, no run path on the library that needs it and no
// hardware-specific variant. Anything else is left to the final dlopen, so
// the outcome is always that of dlopen(name, flags).

#include <QByteArray>
#include <QByteArrayList>

namespace LeafFirstLoader {

// dlopen(name, flags), after opening its unloaded dependencies one by one
// (how many, in `opened`). Null when that dlopen fails (dlerror() says why).
void* open(const QByteArray& name, int flags, int* opened = nullptr);

// The files open() would load ahead of `name`, in their order. For tests.
QByteArrayList plan(const QByteArray& name);

}  // namespace LeafFirstLoader
