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

private:
    void* symbol(const char* name) const;

    void* m_handle = nullptr;
    const char* m_soname;
    const char* m_use;
};
