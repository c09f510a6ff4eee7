// Test entry: one application object for every test executable, offscreen
// unless a display was asked for.
#include <QApplication>
#include <QHostAddress>
#include <QNetworkProxyFactory>

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace {

// Tests talk to the simulator on the loopback interface only. Any other host
// (an address in a shipped configuration file, say) is sent to a proxy on a
// closed local port, so the request fails at once and nothing leaves the machine.
class LoopbackOnlyProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        const QString host = query.peerHostName();
        const QHostAddress address(host);
        // The web engine asks once with no host and applies the answer to
        // every host but the loopback ones.
        if (!host.isEmpty() && (host == QLatin1String("localhost") || address.isLoopback())) {
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        }
        return {QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 9)};
    }
};

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // No test reaches the desktop's session bus (its keyring among it): a
    // test that needs one starts its own.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/mediaclient-tests-have-no-session-bus", 1);
    // Chromium refuses to start as root without its sandbox switched off.
    if (geteuid() == 0) {
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    }
    // No casting stack searching the machine's networks, here or in the
    // programs tests start; the casting tests make networks of their own.
    setenv("MC_NO_CASTING", "1", 0);
    // The same rule for the web engine, here and in the programs tests start.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    flags += " --proxy-server=http://127.0.0.1:9 --proxy-bypass-list=127.0.0.1;localhost;[::1]";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QNetworkProxyFactory::setApplicationProxyFactory(new LoopbackOnlyProxyFactory);
    return RUN_ALL_TESTS();
}
