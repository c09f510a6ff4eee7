// The casting module as the program opens it: nothing before the first call,
// its facade made on the main thread when a call comes from the casting
// worker, and nothing but refusals when it cannot be opened.
#include "casting/player/CastingModuleLoader.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestEnvironment.h"

#include "FakeUpnpDevice.h"
#include "NetLab.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>
#include <QtConcurrent>

#include <gtest/gtest.h>

namespace {

// Records the televisions reported and the thread of the latest report; the other events are
// dropped. A report may come on a different thread from the one that reads, so both fields are
// guarded by one mutex.
class Heard : public CastStackEvents {
public:
    void televisionAdded(const QString& udn, const QString&, int) override {
        QMutexLocker lock(&m_lock);
        m_televisions << udn;
        // Overwritten at each report, so it speaks only for the last television added.
        m_onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    }
    void televisionRemoved(const QString&) override {}
    void messageAnswered(const std::optional<QByteArray>&, const QString&) override {}
    void rendererAdded(const QString&, const QString&, int) override {}
    void rendererRemoved(const QString&) override {}
    void filePushed(int, const QString&, const QString&) override {}
    void positionReported(int, const QString&, qint64, qint64) override {}
    void transportReported(int, const QString&, const QString&) override {}

    QStringList televisions() const {
        QMutexLocker lock(&m_lock);
        return m_televisions;
    }
    bool onMainThread() const {
        QMutexLocker lock(&m_lock);
        return m_onMainThread;
    }

private:
    // Mutable so that the const getters can lock it too.
    mutable QMutex m_lock;
    QStringList m_televisions;
    bool m_onMainThread = false;
};

// Runs `work` on another thread, as the casting worker does, while the main
// thread goes on serving its events.
template <typename F> auto onWorker(F work) {
    QFuture<decltype(work())> done = QtConcurrent::run(work);
    // Waiting must not block the main thread's event loop: a call on the worker that needs
    // something made on the main thread could then not finish.
    waitFor([&] { return done.isFinished(); }, 20000);
    // result() blocks by itself if the 20 seconds ran out first. It also needs a value to return,
    // which is why work without a result of its own ends in `return true`.
    return done.result();
}

CastingModuleFolders folders(const TestHome& home) {
    return {QStringLiteral(MC_RESOURCES_BUILD_DIR "/casting"), home.path()};
}

}  // namespace

TEST(CastingModule, OpensAtTheFirstCallAndFindsTheServicesTelevision) {
    QString why;
    if (!NetLab::available(&why)) GTEST_SKIP() << "casting network tests skipped: " << why.toStdString();
    TestHome home;
    NetLab lab;
    FakeTelevision::Options o;
    o.listenPort = 0;
    FakeTelevision tv(lab.addHost(), o);

    CastingModuleLoader loader(QStringLiteral(MC_CASTING_MODULE_FILE), folders(home));
    const std::shared_ptr<CastStack> stack = loader.makeStack();
    EXPECT_FALSE(loader.isFacadeMade()) << "a stack made is not yet a stack used";

    auto heard = std::make_shared<Heard>();
    onWorker([&] {
        // The first use of the stack happens here, on the worker, so the facade has to come into
        // being during this call or the search after it.
        stack->start(heard);
        stack->search();
        return true;
    });
    EXPECT_TRUE(loader.isFacadeMade());
    // Discovery answers some time after search() has returned, so the list is polled for up to 20
    // seconds.
    ASSERT_TRUE(waitFor([&] { return heard->televisions().contains(tv.udn()); }, 20000)) << heard->televisions().join(' ').toStdString();
    EXPECT_TRUE(heard->onMainThread());

    // The stop at exit ends the facade's discovery; the stack's calls then find nothing to do.
    loader.stop();
    onWorker([&] {
        stack->stop();
        return true;
    });
}

TEST(CastingModule, WithoutItOrAfterTheLoaderTheCallsAreRefused) {
    TestHome home;
    struct Case {
        const char* name;
        QString path;
        // When true the loader is destroyed before the first call, and the stack outlives it.
        bool loaderGoesFirst;
    };
    const Case cases[] = {
        {"no such file", home.path() + QStringLiteral("/libmccasting.so"), false},
        {"not a library", QStringLiteral(MC_RESOURCES_BUILD_DIR "/Info.plist"), false},
        {"loader gone", QStringLiteral(MC_CASTING_MODULE_FILE), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so the count below covers that case's messages only.
        LogCapture log;
        auto loader = std::make_unique<CastingModuleLoader>(c.path, folders(home));
        const std::shared_ptr<CastStack> stack = loader->makeStack();
        if (c.loaderGoesFirst) loader.reset();
        const auto refused = onWorker([&] {
            // A refusal is -1 from the calls that return a number and a false value from the two
            // sends. The chain stops at the first call that is not refused.
            return stack->selectRenderer(QStringLiteral("uuid:x")) == -1 && stack->play() == -1 &&
                   !stack->sendMessage("{}", 0) && !stack->sendMessageAsync("{}", 0);
        });
        EXPECT_TRUE(refused);
        // Null in the "loader gone" case, where only the refusals are checked.
        if (loader) {
            EXPECT_FALSE(loader->isFacadeMade());
            // Four refused calls, yet one message: the reason is logged once and not per call.
            EXPECT_EQ(log.messages().filter(QStringLiteral("casting is unavailable")).size(), 1)
                << log.messages().join('\n').toStdString();
        }
    }
}
