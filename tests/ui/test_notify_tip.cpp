/*
 * Tests NotifyTip and UserNotificationCenter against a notification service that runs inside the
 * test on a private D-Bus session, and then the dock badge. A notification goes from the shared
 * tip to the default centre and over the bus to FakeNotificationServer; delivery and clicks are
 * reported back through the centre to the tip's delegate. The tip and the default centre outlive a
 * test, so tests that point them at local objects reset them at the end. Where no private bus can
 * be started, the tests that need one are skipped.
 */
#include "ui/NotifyTip.h"
#include "tests/support/TestEnvironment.h"
#include "ui/UserNotificationCenter.h"
#include "tests/ui/ViewsTestUtil.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>

#include <memory>
#include <vector>

namespace {

// A notification server of our own on a private bus.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Keeps a part of what Notify receives; the replaced id, icon, hints and timeout are dropped.
    struct Call {
        QString appName;
        QString summary;
        QString body;
        QStringList actions;
    };
    std::vector<Call> calls;
    // Raised before it is returned, so the first notification gets id 42, the number that the
    // activation test expects and clicks on.
    uint nextId = 41;

public Q_SLOTS:
    // D-Bus matches a call by its name and argument types, so the parameters that go unused have
    // to stay for the centre's calls to reach this slot.
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout) {
        calls.push_back({appName, summary, body, actions});
        return ++nextId;
    }
};

// The notification is stored as a copy, so it can be compared after the callback has returned; the
// centre is just pointed to, not owned.
struct Event {
    QString kind;
    UserNotificationCenter* center;
    UserNotification notification;
};

class RecordingTipDelegate : public NotifyTipDelegate {
public:
    std::vector<Event> events;
    void didDeliverNotification(UserNotificationCenter* center, const UserNotification& n) override {
        events.push_back({QStringLiteral("deliver"), center, n});
    }
    void didActivateNotification(UserNotificationCenter* center, const UserNotification& n) override {
        events.push_back({QStringLiteral("activate"), center, n});
    }
};

// A private session bus for one test, ended with it.
class PrivateBus {
public:
    // Each early return leaves m_address empty, which is how isRunning() reports that there is no
    // bus.
    PrivateBus() {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) return;
        // Without forking, the daemon stays a direct child that the destructor can kill, and it
        // prints the address that clients need on its standard output.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!m_daemon.waitForStarted(5000)) return;
        // Waits for a whole line, as readLine() could otherwise return a part of the address.
        if (!waitFor([this] { return m_daemon.canReadLine(); }, 5000)) return;
        m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
    }
    ~PrivateBus() {
        // Qt keeps connections by name beyond the life of this object. Left open, a name used
        // again would give a later test the connection to a dead bus.
        for (const QString& name : m_connections) QDBusConnection::disconnectFromBus(name);
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.kill();
            // The process has to be gone before m_daemon is destroyed.
            m_daemon.waitForFinished(5000);
        }
    }
    bool isRunning() const { return !m_address.isEmpty(); }
    // Puts `server` on the bus as the desktop's notification service.
    bool serve(FakeNotificationServer& server, const QString& connectionName) {
        QDBusConnection bus = connect(connectionName);
        // The object is registered before the service name is taken, so that whoever sees the name
        // on the bus can already call Notify.
        return bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                                  QDBusConnection::ExportAllSlots) &&
               bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    QDBusConnection connect(const QString& name) {
        // Remembered so that the destructor can close the connection.
        m_connections << name;
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};

}  // namespace

TEST(NotifyTipTest, IsOneSharedInstance) {
    EXPECT_EQ(NotifyTip::sharedNotifyTip(), NotifyTip::sharedNotifyTip());
    EXPECT_NE(NotifyTip::sharedNotifyTip(), nullptr);
}

TEST(NotifyTipTest, PresentsBannersAlsoWhileInFront) {
    PrivateBus bus;
    if (!bus.isRunning()) GTEST_SKIP() << "no dbus-daemon to run a private bus";
    FakeNotificationServer server;
    ASSERT_TRUE(bus.serve(server, QStringLiteral("front-server")));
    // The centre has a connection of its own, apart from the server's, so its calls really cross
    // the bus.
    UserNotificationCenter center(bus.connect(QStringLiteral("front-centre")));
    UserNotificationCenter::setDefaultUserNotificationCenter(&center);

    // The application in front: one of its windows is active.
    QWidget window;
    window.show();
    window.activateWindow();
    // The point of the test is a banner sent while the application is active, so it must not go on
    // before the window system has made it so.
    ASSERT_TRUE(waitFor([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));

    NotifyTip::sharedNotifyTip()->showUserNotificationTitle(QStringLiteral("下载完成"), QString(), QString());
    EXPECT_TRUE(waitFor([&] { return server.calls.size() == 1; }));
    UserNotificationCenter::setDefaultUserNotificationCenter(nullptr);
}

TEST(NotifyTipTest, WithoutABusNotificationsAreSkippedQuietly) {
    UserNotificationCenter center(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                                QStringLiteral("no-bus")));
    EXPECT_FALSE(center.isAvailable());
    UserNotificationCenter::setDefaultUserNotificationCenter(&center);

    RecordingTipDelegate delegate;
    NotifyTip* tip = NotifyTip::sharedNotifyTip();
    tip->setDelegate(&delegate);
    tip->showUserNotificationTitle(QStringLiteral("下载完成"), QStringLiteral("subtitle"), QStringLiteral("text"));
    // Gives queued reports a chance to arrive; without it the list could be empty just because
    // nothing had been handled yet.
    QCoreApplication::processEvents();
    EXPECT_TRUE(delegate.events.empty());
    EXPECT_TRUE(center.deliveredNotifications().isEmpty());
    // The tip is attached to the centre even though the centre has no bus to deliver on.
    EXPECT_EQ(center.delegate(), tip);

    tip->setDelegate(nullptr);
    UserNotificationCenter::setDefaultUserNotificationCenter(nullptr);
    // Closed by hand, because no PrivateBus keeps track of this name.
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}

TEST(NotifyTipTest, PassesDeliveryAndThenActivationOnToItsDelegate) {
    PrivateBus bus;
    if (!bus.isRunning()) GTEST_SKIP() << "no dbus-daemon to run a private bus";

    FakeNotificationServer server;
    ASSERT_TRUE(bus.serve(server, QStringLiteral("fake-server")));
    // Looks up the connection that serve() opened under this name, so the clicks below come from
    // the same peer that answered Notify.
    QDBusConnection serverBus = QDBusConnection(QStringLiteral("fake-server"));

    UserNotificationCenter center(bus.connect(QStringLiteral("centre")));
    ASSERT_TRUE(center.isAvailable());
    UserNotificationCenter::setDefaultUserNotificationCenter(&center);

    RecordingTipDelegate delegate;
    NotifyTip* tip = NotifyTip::sharedNotifyTip();
    tip->setDelegate(&delegate);
    tip->showUserNotificationTitle(QStringLiteral("下载完成"), QStringLiteral("第1集"), QStringLiteral("已保存"));

    // Delivery is reported some time after the call returns, and the checks below index into
    // events.
    ASSERT_TRUE(waitFor([&] { return delegate.events.size() == 1; }));
    ASSERT_EQ(server.calls.size(), 1u);
    EXPECT_EQ(server.calls[0].summary, QStringLiteral("下载完成"));
    // Notify has no field for a subtitle, so subtitle and text share the body, separated by a line
    // break.
    EXPECT_EQ(server.calls[0].body, QStringLiteral("第1集\n已保存"));
    // "default" is the action key that stands for a click on the banner itself, and the signals
    // below carry it.
    EXPECT_TRUE(server.calls[0].actions.contains(QStringLiteral("default")));
    EXPECT_EQ(delegate.events[0].kind, QStringLiteral("deliver"));
    EXPECT_EQ(delegate.events[0].center, &center);
    EXPECT_EQ(delegate.events[0].notification.serverId, 42u);

    // The user clicks the banner; another banner's click is not ours.
    for (uint id : {7u, 42u}) {
        // The foreign id 7 goes first. Messages from one sender arrive in order, so once 42 has
        // been reported, 7 has been dealt with too, and a total of two events shows that it was
        // ignored.
        QDBusMessage clicked = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                          QStringLiteral("org.freedesktop.Notifications"),
                                                          QStringLiteral("ActionInvoked"));
        clicked << id << QStringLiteral("default");
        ASSERT_TRUE(serverBus.send(clicked));
    }
    ASSERT_TRUE(waitFor([&] { return delegate.events.size() >= 2; }));
    // Expected to time out: it watches for another 200 ms that no third event turns up.
    EXPECT_FALSE(waitFor([&] { return delegate.events.size() > 2; }, 200));
    EXPECT_EQ(delegate.events[1].kind, QStringLiteral("activate"));
    EXPECT_EQ(delegate.events[1].center, &center);
    EXPECT_EQ(delegate.events[1].notification.identifier, delegate.events[0].notification.identifier);
    EXPECT_EQ(delegate.events[1].notification.title, QStringLiteral("下载完成"));

    // Without a delegate the reports are dropped.
    tip->setDelegate(nullptr);
    tip->showUserNotificationTitle(QStringLiteral("t"), QString(), QString());
    // The first notification still counts as delivered after its click, so 2 means that the second
    // has arrived too. Only then does the unchanged event count prove that its report was dropped.
    ASSERT_TRUE(waitFor([&] { return center.deliveredNotifications().size() == 2; }));
    EXPECT_EQ(delegate.events.size(), 2u);

    UserNotificationCenter::setDefaultUserNotificationCenter(nullptr);
}

// label is the text expected from the tip afterwards, and drawn tells whether the icon's top-right
// corner should change colour.
struct BadgeCase {
    QString text;
    QString label;
    bool drawn;
};

class DockBadgeTest : public ::testing::TestWithParam<BadgeCase> {};

TEST_P(DockBadgeTest, ShowsTheTextOrRemovesTheBadge) {
    const BadgeCase c = GetParam();
    NotifyTip* tip = NotifyTip::sharedNotifyTip();
    // Puts a badge there first, so that an empty text has something to remove.
    tip->showNotificaitonInDock(QStringLiteral("9"));
    tip->showNotificaitonInDock(c.text);
    EXPECT_EQ(tip->dockBadgeLabel(), c.label);

    const QImage base = solidImage(64, 64, Qt::blue);
    // Drawn from the given image and text alone, independently of the label set on the tip above.
    const QImage badged = NotifyTip::badgedImage(base, c.text);
    ASSERT_EQ(badged.size(), base.size());
    // The pill sits at the top-right corner; the rest of the icon stays.
    const QColor corner = badged.pixelColor(56, 8);
    EXPECT_EQ(!sameColor(corner, Qt::blue), c.drawn);
    EXPECT_TRUE(pixelIs(badged.convertToFormat(QImage::Format_ARGB32), 8, 56, Qt::blue));
    // Later tests use the same tip, so the badge is removed again.
    tip->showNotificaitonInDock(QString());
}

// Text other than digits is shown as it is, while an empty and a null string both remove the
// badge.
INSTANTIATE_TEST_SUITE_P(Texts, DockBadgeTest,
                         ::testing::Values(BadgeCase{QStringLiteral("3"), QStringLiteral("3"), true},
                                           BadgeCase{QStringLiteral("12"), QStringLiteral("12"), true},
                                           BadgeCase{QStringLiteral("新"), QStringLiteral("新"), true},
                                           BadgeCase{QString(""), QString(), false},
                                           BadgeCase{QString(), QString(), false}));

#include "test_notify_tip.moc"
