#pragma once

// Journeys: the whole program started as `scripts/demo` starts it (its own
// launch code, single instance and all) against the service simulator on
// 127.0.0.1, offscreen, in a fresh home, and driven as a user drives it.
//
// Adding a journey:
//   - write `TEST_F(Journey, WhatTheUserDoesAndGets)` in a test_*.cpp file of
//     this folder and list the file in CMakeLists.txt; ctest runs each TEST
//     in a process of its own, and a filter of several runs them one after
//     another in one process, each a run of its own (tests/support/ProgramRuns.h);
//   - set up the simulator (`sim`) and the home (`home`, e.g. files an older
//     run left) first, then `startProgram()`, which returns once the main
//     page has reported that it is loaded;
//   - act only through what a user touches: `clickInPage()` clicks an element
//     of the main view's page in its DOM, `click()` sends real mouse events to
//     a widget found with `findWidget()` / `waitForWidget()`; what happens in
//     a modal window (a chooser) goes into `whenShown()` before the click that
//     opens it, since the modal loop holds the journey's own code until it
//     closes; `answerAlertsWith()` chooses the button that answers alerts;
//   - check what the user gets: files (`waitForFile()`), rows of the stores
//     (`rows()`), the texts a window shows (`textsIn()`);
//   - `screenshot("name")` saves the screen into $MC_SCREENSHOT_DIR when set.
// Keep each journey to a few seconds: small clips, no fixed sleeps.
#include "app/ProgramLaunch.h"
#include "tests/support/ServiceSimulator.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QList>
#include <QPoint>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class QWebEngineView;

class Journey : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the program with these command-line arguments; true once its
    // main page has loaded.
    bool startProgram(const QStringList& arguments = {});
    AppDelegate* delegate() const { return m_launch ? m_launch->delegate() : nullptr; }

    // The main window's web view.
    QWebEngineView* mainView() const;
    // Runs `script` in the main view's page and returns its value (an
    // invalid QVariant when it did not answer in time).
    QVariant runJs(const QString& script, int timeoutMs = 10000);
    // Waits until `expression` is truthy in the main view's page.
    bool waitForJs(const QString& expression, int timeoutMs = 20000);
    // Clicks the first element matching the CSS `selector` in the main
    // view's page as the user would (a DOM click); false when none came.
    bool clickInPage(const QString& selector, int timeoutMs = 20000);
    // The same in another web view of the program (the player's purchase page).
    QVariant runJsIn(QWebEngineView* view, const QString& script, int timeoutMs = 10000);
    bool waitForJsIn(QWebEngineView* view, const QString& expression, int timeoutMs = 20000);
    bool clickInView(QWebEngineView* view, const QString& selector, int timeoutMs = 20000);

    // The first visible widget of type W (anywhere in the program's
    // windows) that `accepts`.
    template <class W>
    W* findWidget(const std::function<bool(W*)>& accepts = {}) const {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible()) continue;
            QList<W*> found = top->findChildren<W*>();
            if (auto* self = qobject_cast<W*>(top)) found.prepend(self);
            for (W* w : found) {
                if (w->isVisible() && (!accepts || accepts(w))) return w;
            }
        }
        return nullptr;
    }
    template <class W>
    W* waitForWidget(const std::function<bool(W*)>& accepts = {}, int timeoutMs = 20000) const {
        W* found = nullptr;
        waitFor([&] { return (found = findWidget<W>(accepts)) != nullptr; }, timeoutMs);
        return found;
    }
    // Runs `action` once a visible widget of type W that `accepts` shows,
    // from whichever event loop runs then: a modal window (a chooser, an
    // alert) runs its own loop, and the journey's code waits outside it
    // until it closes. Steps run once each, in the order they were given.
    template <class W>
    void whenShown(const std::function<bool(W*)>& accepts, const std::function<void(W*)>& action) {
        m_steps.append({[this, accepts]() -> QWidget* { return findWidget<W>(accepts); },
                        [action](QWidget* w) { action(static_cast<W*>(w)); }});
    }
    template <class W>
    void whenShown(const std::function<void(W*)>& action) { whenShown<W>({}, action); }
    // Whether every step given to whenShown has run.
    bool stepsDone() const { return m_steps.isEmpty(); }

    // Types `keyword` into the title bar's search field and waits for its
    // results page.
    bool searchFor(const QString& keyword);

    // A left click at `at` (the centre when not given) by real mouse events.
    static void click(QWidget* widget, QPoint at = QPoint(-1, -1));
    // A left click on the spot of the window where `widget` is drawn, taken
    // by whatever lies on top there, as the user's pointer would be: a
    // widget covered by another is not reached. The widget hit.
    static QWidget* clickWhereShown(QWidget* widget);
    // Types `text` into the focused widget, key by key (any script).
    static void typeText(QWidget* widget, const QString& text);
    // Every text the widget and its children show (labels, buttons, ...).
    static QStringList textsIn(const QWidget* root);

    // Alerts are answered by the button with this title ("确定" unless set)
    // as soon as they show; their message texts are kept in `alertsSeen`.
    void answerAlertsWith(const QString& buttonTitle) { m_alertButton = buttonTitle; }
    QStringList alertsSeen;

    // Waits until the file exists and has stopped growing at `size` bytes
    // (any size when -1).
    static bool waitForFile(const QString& path, qint64 size = -1, int timeoutMs = 30000);
    // The rows `sql` selects from the store `file` of the program's data folder.
    QList<QVariantMap> rows(const QString& file, const QString& sql) const;
    // The program's data folder ("…/com.ravlo.player/", ending in "/").
    QString support() const { return home.appSupportPath(); }
    // What the simulator serves as the downloaded file of episode `tvId`.
    QByteArray servedEpisode(const QString& tvId) const;

    // Saves the screen as <name>.png into $MC_SCREENSHOT_DIR, when that is set.
    void screenshot(const QString& name) const;

    TestHome home;
    ServiceSimulator sim;

private:
    struct Step {
        std::function<QWidget*()> find;
        std::function<void(QWidget*)> action;
    };
    void scheduleWatch();
    void runShownSteps();
    void answerShownAlerts();

    QList<Step> m_steps;

    std::unique_ptr<ProgramLaunch> m_launch;
    QObject m_watchContext;
    bool m_watching = false;
    bool m_watchPending = false;
    QString m_alertButton = QStringLiteral("确定");
};
