#pragma once

#include <QString>

// A system library opened at its first use rather than linked, so it does not
// load with the program before main(). Opened once, on whichever thread asks
// first; never closed. Its functions come out of it by name.
class SystemLibrary {
public:
    // dlopen(soname); when that fails the log says so once, naming `use`.
    SystemLibrary(const char* soname, const char* use);

    bool isOpen() const { return m_handle != nullptr; }

    // False (logged) when the library is not open or lacks `name`.
    template <typename F> bool resolve(const char* name, F& function) const {
        function = reinterpret_cast<F>(symbol(name));
        return function != nullptr;
    }

    // The table of functions `Api` from `soname`, filled once by `fill` on
    // the first call: null, for good, when the library or one of them is
    // missing. One table per `Api` type.
    template <typename Api>
    static const Api* functions(const char* soname, const char* use, bool (*fill)(const SystemLibrary&, Api&)) {
        static const Api* const table = [&]() -> const Api* {
            static const SystemLibrary library(soname, use);
            static Api filled;
            return fill(library, filled) ? &filled : nullptr;
        }();
        return table;
    }

private:
    void* symbol(const char* name) const;

    void* m_handle = nullptr;
    const char* m_soname;
    const char* m_use;
};
