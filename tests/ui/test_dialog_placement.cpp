// Dialogs open over the window the user opened them from, kept on the
// screen, and in the middle of the screen when no window of ours is shown.
#include "tests/ui/DialogTestSupport.h"
#include "tests/support/TestEnvironment.h"
#include "ui/AboutWindowController.h"
#include "ui/FeedbackWindowController.h"
#include "ui/MessageBox.h"
#include "ui/ModalWindow.h"
#include "ui/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <functional>

namespace {

QRect screenArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// A plain window of the program, shown and active at `frame`.
struct OwnerWindow {
    explicit OwnerWindow(const QRect& frame) {
        window.setGeometry(frame);
        window.show();
        window.activateWindow();
    }
    bool isActive() const { return QApplication::activeWindow() == &window; }
    QWidget window;
};

QRect frameOfModalWindow(QWidget* w) {
    auto* modal = static_cast<ModalWindow*>(w);
    return modal->frameRect().translated(modal->pos());
}

QRect wholeWindow(QWidget* w) { return w->geometry(); }

// The dialog named, run as a user meets it, and where its visible frame lies
// on the screen while it is up.
QRect placedFrame(const char* name) {
    std::function<QRect(QWidget*)> visible;
    std::function<void()> run, end;
    MessageBox box;
    AboutWindowController about;
    FeedbackWindowController feedback(QStringLiteral("statusbar"));
    const QString which = QString::fromLatin1(name);
    if (which == "message box") {
        box.setMessageText(QStringLiteral("无法离线"));
        run = [&] { box.showWindow(); };
        end = [&] { box.closeWindow(1000); };
        visible = frameOfModalWindow;
    } else if (which == "about") {
        run = [&] { about.runModal(); };
        end = [&] { about.closeWindow(); };
        visible = wholeWindow;
    } else {
        run = [&] { feedback.runModal(); };
        end = [&] { feedback.closeWindow(); };
        visible = wholeWindow;
    }
    QRect placed;
    dialogtest::whenModal([&](QWidget* modal) {
        placed = visible(modal);
        end();
    });
    run();
    return placed;
}

const char* const kDialogs[] = {"message box", "about", "feedback"};

}  // namespace

TEST(DialogPlacement, EachDialogOpensCentredOnTheActiveWindow) {
    const QRect area = screenArea();
    // Off the screen's middle, so a dialog on the screen's middle shows.
    OwnerWindow owner(QRect(area.left() + 10, area.top() + 20, 520, 420));
    for (const char* name : kDialogs) {
        SCOPED_TRACE(name);
        // Active again once the dialog before has gone, as the desktop makes it.
        owner.window.activateWindow();
        ASSERT_TRUE(waitFor([&] { return owner.isActive(); }));
        const QRect placed = placedFrame(name);
        ASSERT_FALSE(placed.isEmpty());
        const QPoint offset = placed.center() - owner.window.frameGeometry().center();
        EXPECT_LE(offset.manhattanLength(), 4) << placed.x() << "," << placed.y();
    }
}

TEST(DialogPlacement, WithoutAWindowOfOursActiveOnTheScreensMiddle) {
    QApplication::setActiveWindow(nullptr);
    ASSERT_TRUE(waitFor([] { return QApplication::activeWindow() == nullptr; }));
    for (const char* name : kDialogs) {
        SCOPED_TRACE(name);
        const QRect placed = placedFrame(name);
        ASSERT_FALSE(placed.isEmpty());
        EXPECT_LE((placed.center() - screenArea().center()).manhattanLength(), 4);
    }
}

// A dialog that follows another (a chooser's confirmation, a menu's second
// choice) opens before the desktop has made a window active again: it opens
// over the window the one before opened over.
TEST(DialogPlacement, ADialogRightAfterAnotherOpensOverTheSameWindow) {
    const QRect area = screenArea();
    OwnerWindow owner(QRect(area.left() + 10, area.top() + 20, 520, 420));
    ASSERT_TRUE(waitFor([&] { return owner.isActive(); }));
    ASSERT_FALSE(placedFrame("about").isEmpty());
    for (const char* name : kDialogs) {
        SCOPED_TRACE(name);
        QApplication::setActiveWindow(nullptr);
        ASSERT_TRUE(waitFor([] { return QApplication::activeWindow() == nullptr; }));
        const QRect placed = placedFrame(name);
        ASSERT_FALSE(placed.isEmpty());
        EXPECT_LE((placed.center() - owner.window.frameGeometry().center()).manhattanLength(), 4)
            << placed.x() << "," << placed.y();
    }
    // Once that window has gone, the screen's middle again.
    owner.window.hide();
    const QRect placed = placedFrame("message box");
    EXPECT_LE((placed.center() - area.center()).manhattanLength(), 4) << placed.x() << "," << placed.y();
}

// A dialog asked from a pop-up or tool window over a window opens over that
// window, not over the small pop-up.
TEST(DialogPlacement, APopUpsDialogBelongsToTheWindowBeneathIt) {
    const QRect area = screenArea();
    OwnerWindow owner(QRect(area.left() + 10, area.top() + 20, 520, 420));
    QWidget tool(&owner.window, Qt::Tool);
    tool.setGeometry(area.left() + 30, area.top() + 40, 120, 80);
    tool.show();
    tool.activateWindow();
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == &tool; }));
    EXPECT_EQ(WindowPlacement::ownerFor(nullptr), &owner.window);
}

TEST(DialogPlacement, KeptOnTheScreenBesideAnOwnerAtItsEdge) {
    const QRect area = screenArea();
    struct Case {
        const char* name;
        QRect owner;
    } cases[] = {
        {"small owner in the top left corner", QRect(area.topLeft(), QSize(120, 90))},
        {"owner past the bottom right", QRect(area.bottomRight() - QPoint(100, 80), QSize(300, 300))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget owner;
        owner.setGeometry(c.owner);
        owner.show();
        QWidget dialog;
        dialog.resize(400, 180);
        WindowPlacement::centreOn(&dialog, &owner);
        EXPECT_TRUE(area.contains(dialog.geometry())) << dialog.x() << "," << dialog.y();
    }
}
