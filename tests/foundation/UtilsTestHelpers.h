#pragma once

// Small helpers shared by the foundation-utility tests.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <future>
#include <mutex>
#include <ostream>
#include <thread>

#include "platform/Bundle.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestEnvironment.h"

// Readable QString values in failure messages (internal linkage: other tests
// may print QString their own way).
static inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

// Points the bundle at a fresh resource folder for one test.
class FixtureBundle {
public:
    explicit FixtureBundle(const QString& identifier = QStringLiteral("org.example.fixture"),
                           const QString& version = QStringLiteral("4.2.0")) {
        writeInfo(identifier, version);
        Bundle::main().setResourcePath(m_dir.path());
    }
    ~FixtureBundle() { Bundle::main().setResourcePath(QString()); }
    QString path() const { return m_dir.path(); }
    void writeInfo(const QString& identifier, const QString& version) {
        const QString xml = QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
            "<plist version=\"1.0\"><dict>"
            "<key>CFBundleIdentifier</key><string>%1</string>"
            "<key>CFBundleShortVersionString</key><string>%2</string>"
            "</dict></plist>\n").arg(identifier, version);
        writeFile(QStringLiteral("Info.plist"), xml.toUtf8());
    }
    bool writeFile(const QString& name, const QByteArray& data) const {
        QFile f(m_dir.path() + "/" + name);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
    }

private:
    QTemporaryDir m_dir;
};

// Runs `f` on a worker thread (where synchronous queries are allowed) while
// the main thread keeps processing events.
template <class F>
auto runOnWorker(F f) -> decltype(f()) {
    using Result = decltype(f());
    std::promise<Result> promise;
    std::future<Result> future = promise.get_future();
    std::thread worker([&] { promise.set_value(f()); });
    waitFor([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30000);
    worker.join();
    return future.get();
}

inline bool writeBytes(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}
