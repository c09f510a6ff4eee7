#include "engines/krelsdk/LeafFirstLoader.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QSet>

#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <fcntl.h>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>
#include <unistd.h>

namespace {

#if defined(__x86_64__)
constexpr int kMachine = EM_X86_64;
// The cache's flags for a 64-bit x86 libc6 library.
constexpr qint32 kCacheFlags = 0x0303;
#elif defined(__aarch64__)
constexpr int kMachine = EM_AARCH64;
constexpr qint32 kCacheFlags = 0x0a03;
#else
constexpr int kMachine = EM_NONE;  // elsewhere everything is left to dlopen
constexpr qint32 kCacheFlags = -1;
#endif

struct ElfNeeds {
    QByteArrayList needed;
    QByteArrayList runPath;  // DT_RUNPATH, split
    bool hasRpath = false;   // DT_RPATH, which reaches everything loaded below
};

// Reads `count` objects of T at `offset` of `fd`; empty when they are not all there.
template <typename T>
std::vector<T> readAt(int fd, quint64 offset, quint64 count) {
    if (count == 0 || count > (1u << 20) / sizeof(T)) return {};
    std::vector<T> items(count);
    const ssize_t want = ssize_t(count * sizeof(T));
    if (::pread(fd, items.data(), size_t(want), off_t(offset)) != want) return {};
    return items;
}

// The NUL-terminated string at `offset` of `size` bytes at `data`.
std::optional<QByteArray> stringAt(const char* data, quint64 size, quint64 offset) {
    if (offset >= size) return std::nullopt;
    const void* nul = std::memchr(data + offset, 0, size - offset);
    if (!nul) return std::nullopt;
    return QByteArray(data + offset, static_cast<const char*>(nul) - (data + offset));
}

// What the dynamic section of a 64-bit ELF file of this machine names; none
// for anything else or anything malformed.
std::optional<ElfNeeds> readNeeds(const QByteArray& path) {
    if (sizeof(void*) != 8 || kMachine == EM_NONE) return std::nullopt;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    const std::vector<Elf64_Ehdr> eh = readAt<Elf64_Ehdr>(fd, 0, 1);
    if (eh.empty() || std::memcmp(eh[0].e_ident, ELFMAG, SELFMAG) != 0 || eh[0].e_ident[EI_CLASS] != ELFCLASS64 ||
        eh[0].e_machine != kMachine || eh[0].e_phentsize != sizeof(Elf64_Phdr)) {
        return std::nullopt;
    }
    const std::vector<Elf64_Phdr> ph = readAt<Elf64_Phdr>(fd, eh[0].e_phoff, eh[0].e_phnum);
    if (ph.empty()) return std::nullopt;
    const Elf64_Phdr* dynamic = nullptr;
    for (const Elf64_Phdr& p : ph) {
        if (p.p_type == PT_DYNAMIC) dynamic = &p;
    }
    if (!dynamic) return ElfNeeds{};
    // Addresses in the dynamic section are virtual: the loadable segment
    // holding one says where it lies in the file.
    auto fileOffset = [&](quint64 vaddr) -> std::optional<quint64> {
        for (const Elf64_Phdr& p : ph) {
            if (p.p_type == PT_LOAD && vaddr >= p.p_vaddr && vaddr - p.p_vaddr < p.p_filesz) {
                return vaddr - p.p_vaddr + p.p_offset;
            }
        }
        return std::nullopt;
    };
    const std::vector<Elf64_Dyn> dyn = readAt<Elf64_Dyn>(fd, dynamic->p_offset, dynamic->p_filesz / sizeof(Elf64_Dyn));
    std::optional<quint64> strtab;
    quint64 strsz = 0;
    QList<quint64> needed;
    std::optional<quint64> rpath, runpath;
    for (const Elf64_Dyn& d : dyn) {
        if (d.d_tag == DT_NULL) break;
        switch (d.d_tag) {
        case DT_STRTAB: strtab = fileOffset(d.d_un.d_ptr); break;
        case DT_STRSZ: strsz = d.d_un.d_val; break;
        case DT_NEEDED: needed << d.d_un.d_val; break;
        case DT_RPATH: rpath = d.d_un.d_val; break;
        case DT_RUNPATH: runpath = d.d_un.d_val; break;
        default: break;
        }
    }
    if (!strtab) return std::nullopt;
    const std::vector<char> table = readAt<char>(fd, *strtab, strsz);
    ElfNeeds needs;
    for (quint64 offset : needed) {
        const std::optional<QByteArray> name = stringAt(table.data(), table.size(), offset);
        if (!name || name->isEmpty()) return std::nullopt;
        needs.needed << *name;
    }
    // With both, the loader ignores DT_RPATH.
    needs.hasRpath = rpath && !runpath;
    if (runpath) {
        const std::optional<QByteArray> text = stringAt(table.data(), table.size(), *runpath);
        if (!text) return std::nullopt;
        needs.runPath = text->split(':');
    }
    return needs;
}

// The loader's cache ("/etc/ld.so.cache", the format of glibc 2.32 and
// later): the file of each library name, for names with exactly one entry of
// this machine's kind and no hardware-specific variant.
QHash<QByteArray, QByteArray> readCache() {
    QHash<QByteArray, QByteArray> files;
    QSet<QByteArray> refused;
    QFile file(QStringLiteral("/etc/ld.so.cache"));
    if (!file.open(QIODevice::ReadOnly)) return files;
    const QByteArray cache = file.readAll();
    static constexpr char kMagic[] = "glibc-ld.so.cache1.1";
    struct Header {
        char magic[20];
        quint32 nlibs;
        quint32 lenStrings;
        quint8 flags;
        quint8 padding[3];
        quint32 extensionOffset;
        quint32 unused[3];
    };
    struct Entry {
        qint32 flags;
        quint32 key, value;
        quint32 osVersion;
        quint64 hwcap;
    };
    static_assert(sizeof(Header) == 48 && sizeof(Entry) == 24);
    Header header;
    if (quint64(cache.size()) < sizeof header) return files;
    std::memcpy(&header, cache.constData(), sizeof header);
    if (std::memcmp(header.magic, kMagic, sizeof header.magic) != 0 ||
        header.nlibs > (quint64(cache.size()) - sizeof header) / sizeof(Entry)) {
        return files;
    }
    for (quint32 i = 0; i < header.nlibs; ++i) {
        Entry e;
        std::memcpy(&e, cache.constData() + sizeof header + i * sizeof(Entry), sizeof e);
        const std::optional<QByteArray> key = stringAt(cache.constData(), cache.size(), e.key);
        const std::optional<QByteArray> value = stringAt(cache.constData(), cache.size(), e.value);
        if (!key || !value || e.flags != kCacheFlags) continue;
        if (e.hwcap != 0 || files.contains(*key) || !value->startsWith('/')) refused.insert(*key);
        else files.insert(*key, *value);
    }
    for (const QByteArray& name : refused) files.remove(name);
    return files;
}

// The file names of the objects loaded now. An object is loaded under the
// name it was asked for, which for a library is its soname; this is cheaper
// than dlopen(RTLD_NOLOAD), which searches the disk for a name not loaded.
QSet<QByteArray> loadedNames() {
    QSet<QByteArray> names;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            const QByteArray path = info->dlpi_name ? QByteArray(info->dlpi_name) : QByteArray();
            if (!path.isEmpty()) static_cast<QSet<QByteArray>*>(data)->insert(path.mid(path.lastIndexOf('/') + 1));
            return 0;
        },
        &names);
    return names;
}

// A run path entry as the loader reads it: $ORIGIN expanded, and an empty
// entry (build trees pad their run paths with them) the working folder.
// Empty for other tokens ($LIB, $PLATFORM), which are not expanded here.
QByteArray expandRunPathEntry(QByteArray dir, const QByteArray& origin) {
    dir.replace("${ORIGIN}", origin).replace("$ORIGIN", origin);
    if (dir.contains('$')) return {};
    return dir.isEmpty() ? QByteArray(".") : dir;
}

// True when `name` lies in one of `dirs` (or their variant folders): the
// loader would look there before its cache.
bool inRunPath(const QByteArrayList& dirs, const QByteArray& origin, const QByteArray& name) {
    for (QByteArray dir : dirs) {
        dir = expandRunPathEntry(dir, origin);
        if (dir.isEmpty()) return true;  // a token not expanded here: assume it does
        if (::access((dir + '/' + name).constData(), F_OK) == 0) return true;
        if (::access((dir + "/glibc-hwcaps").constData(), F_OK) == 0) return true;
    }
    return false;
}

class Planner {
public:
    // The files to open ahead of `name`, needs first; empty when nothing can
    // safely be opened ahead.
    QByteArrayList plan(const QByteArray& name) {
        if (!qEnvironmentVariableIsEmpty("LD_LIBRARY_PATH") || !qEnvironmentVariableIsEmpty("LD_PRELOAD")) return {};
        // An old-style run path on the program reaches every load below it.
        const std::optional<ElfNeeds> program = readNeeds("/proc/self/exe");
        if (!program || program->hasRpath) return {};
        m_cache = readCache();
        m_loaded = loadedNames();
        QByteArray root = name;
        if (!name.contains('/')) {
            if (callerLooksFirst(name)) return {};
            root = m_cache.value(name);
        }
        if (root.isEmpty()) return {};
        m_seen.insert(name);
        if (!visitNeeds(root)) return {};
        return m_order;
    }

private:
    // The library calling dlopen (this one) may carry a run path the loader
    // searches before its cache.
    static bool callerLooksFirst(const QByteArray& name) {
        Dl_info info = {};
        if (::dladdr(reinterpret_cast<void*>(&LeafFirstLoader::open), &info) == 0 || !info.dli_fname) return true;
        const QByteArray self = info.dli_fname;
        const std::optional<ElfNeeds> needs = readNeeds(self);
        if (!needs || needs->hasRpath) return true;
        const qsizetype slash = self.lastIndexOf('/');
        return inRunPath(needs->runPath, slash < 0 ? QByteArray(".") : self.left(slash), name);
    }

    // The file the loader picks for `need` of an object with `runPath`, when
    // certain: its run path first (without variant folders there), then the
    // cache; a name the two place apart is left to the loader.
    QByteArray fileFor(const QByteArray& need, const QByteArrayList& runPath, const QByteArray& origin) const {
        const QByteArray cached = m_cache.value(need);
        for (QByteArray dir : runPath) {
            dir = expandRunPathEntry(dir, origin);
            if (dir.isEmpty() || ::access((dir + "/glibc-hwcaps").constData(), F_OK) == 0) return {};
            const QByteArray file = dir + '/' + need;
            if (::access(file.constData(), F_OK) == 0) return cached.isEmpty() || cached == file ? file : QByteArray();
        }
        return cached;
    }

    // Post-order over the needs of `path`. False when the tree is not one to
    // open ahead: a file that cannot be read, or an old-style run path in it.
    bool visitNeeds(const QByteArray& path) {
        const std::optional<ElfNeeds> needs = readNeeds(path);
        if (!needs || needs->hasRpath) return false;
        const qsizetype slash = path.lastIndexOf('/');
        const QByteArray origin = slash < 0 ? QByteArray(".") : path.left(slash);
        for (const QByteArray& need : needs->needed) {
            if (m_seen.contains(need)) continue;
            m_seen.insert(need);
            if (m_loaded.contains(need)) continue;
            const QByteArray file = fileFor(need, needs->runPath, origin);
            // Not certain: it and its needs come with the final dlopen.
            if (file.isEmpty()) continue;
            if (!visitNeeds(file)) return false;
            m_order << file;
        }
        return true;
    }

    QHash<QByteArray, QByteArray> m_cache;
    QSet<QByteArray> m_loaded;
    QSet<QByteArray> m_seen;
    QByteArrayList m_order;
};

}  // namespace

namespace LeafFirstLoader {

QByteArrayList plan(const QByteArray& name) { return Planner().plan(name); }

void* open(const QByteArray& name, int flags, int* opened) {
    int count = 0;
    for (const QByteArray& file : plan(name)) {
        // Kept open: the final dlopen takes it over. One that fails (it
        // may need what only its parent's tree gives) is left to that dlopen.
        if (::dlopen(file.constData(), RTLD_LAZY | RTLD_LOCAL)) ++count;
        // The loader's lock is not fair: released and taken straight back, it
        // would starve a thread woken to take it. A moment's pause lets it in.
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    if (opened) *opened = count;
    ::dlerror();  // a dependency's refusal is not the caller's error
    return ::dlopen(name.constData(), flags);
}

}  // namespace LeafFirstLoader
