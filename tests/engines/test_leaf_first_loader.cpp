// The leaf-first loader against a chain of small libraries the build makes
// (top needs middle and leaf, middle needs leaf), and against the system's
// libmpv through the loader's cache.
#include "engines/krelsdk/LeafFirstLoader.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

const QByteArray kDir = MC_LFL_DIR;

bool loadedFile(const QByteArray& path) {
    void* handle = ::dlopen(path.constData(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle) ::dlclose(handle);
    return handle != nullptr;
}

class EnvironmentVariable {
public:
    EnvironmentVariable(const char* name, const QByteArray& value) : m_name(name), m_old(qgetenv(name)) {
        qputenv(name, value);
    }
    ~EnvironmentVariable() {
        if (m_old.isNull()) qunsetenv(m_name);
        else qputenv(m_name, m_old);
    }

private:
    const char* m_name;
    QByteArray m_old;
};

}  // namespace

TEST(LeafFirstLoader, OpensTheNeedsOfALibraryOneByOneLeavesFirst) {
    const QByteArray top = kDir + "/libmc_lfl_top.so";
    ASSERT_FALSE(loadedFile(kDir + "/libmc_lfl_leaf.so")) << "the chain must not be loaded before this test";

    // Found through the top's run path ("$ORIGIN"), the leaf before what needs it.
    EXPECT_EQ(LeafFirstLoader::plan(top),
              (QByteArrayList{kDir + "/libmc_lfl_leaf.so", kDir + "/libmc_lfl_middle.so"}));

    int opened = -1;
    void* handle = LeafFirstLoader::open(top, RTLD_LAZY | RTLD_LOCAL, &opened);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    EXPECT_EQ(opened, 2);
    using Value = int (*)();
    const auto value = reinterpret_cast<Value>(::dlsym(handle, "lfl_top_value"));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value(), 4);
    EXPECT_TRUE(loadedFile(kDir + "/libmc_lfl_middle.so"));
    // What is loaded already is not opened again.
    EXPECT_TRUE(LeafFirstLoader::plan(top).isEmpty());
    // The same object a plain dlopen gives.
    void* again = ::dlopen(top.constData(), RTLD_LAZY | RTLD_LOCAL);
    EXPECT_EQ(again, handle);
    ::dlclose(again);
}

TEST(LeafFirstLoader, LeavesToDlopenWhatTheLoaderMightFindElsewhere) {
    // An old-style run path reaches everything below: nothing is opened ahead.
    EXPECT_TRUE(LeafFirstLoader::plan(kDir + "/libmc_lfl_oldstyle.so").isEmpty());
    {
        // LD_LIBRARY_PATH comes before the cache and the run paths.
        const EnvironmentVariable path("LD_LIBRARY_PATH", "/nonexistent");
        EXPECT_TRUE(LeafFirstLoader::plan(kDir + "/libmc_lfl_top.so").isEmpty());
        EXPECT_TRUE(LeafFirstLoader::plan("libmpv.so.2").isEmpty());
    }
    // A name the cache does not know.
    EXPECT_TRUE(LeafFirstLoader::plan("libmc-no-such-library.so.7").isEmpty());
}

TEST(LeafFirstLoader, FailsAsDlopenFails) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto writeFile = [&dir](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return QFile::encodeName(file.fileName());
    };
    QFile real(QStringLiteral(MC_LFL_DIR "/libmc_lfl_leaf.so"));
    ASSERT_TRUE(real.open(QIODevice::ReadOnly));

    const struct {
        const char* what;
        QByteArray name;
    } cases[] = {
        {"missing", "/nonexistent/libmc-missing.so"},
        {"not ELF", writeFile(QStringLiteral("libtext.so"), "not a library\n")},
        {"truncated ELF", writeFile(QStringLiteral("libcut.so"), real.read(100))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(LeafFirstLoader::plan(c.name).isEmpty());
        ::dlerror();
        EXPECT_EQ(LeafFirstLoader::open(c.name, RTLD_LAZY | RTLD_LOCAL), nullptr);
        EXPECT_NE(::dlerror(), nullptr);
    }
}

TEST(LeafFirstLoader, PlansLibmpvThroughTheLoadersCache) {
    if (loadedFile("libmpv.so.2")) GTEST_SKIP() << "libmpv is loaded in this process already";
    const QByteArrayList plan = LeafFirstLoader::plan("libmpv.so.2");
    // Dozens of its libraries are not loaded by a test program.
    ASSERT_GT(plan.size(), 20);
    for (const QByteArray& file : plan) {
        EXPECT_TRUE(file.startsWith('/')) << file.constData();
        EXPECT_FALSE(file.endsWith("/libmpv.so.2")) << "the library itself is opened by the final dlopen";
    }
    EXPECT_EQ(QSet<QByteArray>(plan.begin(), plan.end()).size(), plan.size()) << "each file once";
    int opened = 0;
    void* handle = LeafFirstLoader::open("libmpv.so.2", RTLD_LAZY | RTLD_LOCAL, &opened);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    // A library that leans on its parent's tree for symbols (Debian's
    // libtheoraenc) cannot open alone: the final dlopen brings it.
    EXPECT_GT(opened, plan.size() / 2);
    EXPECT_LE(opened, plan.size());
    EXPECT_NE(::dlsym(handle, "mpv_create"), nullptr);
}
