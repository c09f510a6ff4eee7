#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

// Where the inhibit requests go. The default talks to
// org.freedesktop.ScreenSaver on the session bus; tests record the calls.
class ScreenSaverBackend {
public:
    using CookieHandler = std::function<void(bool ok, quint32 cookie)>;
    virtual ~ScreenSaverBackend() = default;
    // Asks for an inhibit; `done` runs once on the main thread with the
    // cookie, or ok false when nothing was inhibited.
    virtual void inhibit(const QString& application, const QString& reason, CookieHandler done) = 0;
    virtual void uninhibit(quint32 cookie) = 0;
};

// The session bus's screen saver; without a session bus every call quietly
// does nothing.
std::unique_ptr<ScreenSaverBackend> makeDBusScreenSaverBackend();

// Keeps the display awake while a movie plays: at most one inhibit is held
// at a time, whatever the number of playing reports. Main thread only.
class ScreenSaverInhibitor {
public:
    // Null: the session bus backend.
    explicit ScreenSaverInhibitor(std::unique_ptr<ScreenSaverBackend> backend = nullptr,
                                  QString reason = QStringLiteral("Wake up!"));
    ~ScreenSaverInhibitor();
    ScreenSaverInhibitor(const ScreenSaverInhibitor&) = delete;
    ScreenSaverInhibitor& operator=(const ScreenSaverInhibitor&) = delete;

    // Takes the inhibit unless it is held (or being asked for).
    void inhibit();
    // Gives it back; an answer still on its way is given back on arrival.
    void release();
    // Wanted: inhibit() was called after the last release().
    bool isHeld() const { return m_wanted; }

private:
    struct State;
    std::unique_ptr<ScreenSaverBackend> m_backend;
    QString m_reason;
    bool m_wanted = false;
    std::shared_ptr<State> m_state;
};
