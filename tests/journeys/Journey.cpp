/*
 * Runs the whole program inside the test process against the simulator and drives it through page
 * scripts and synthetic mouse and key events. SetUp writes the configuration that startProgram's
 * launch relies on, and the helpers then act and wait for results. Beside them runs a watch, a
 * one-shot timer that re-arms itself and shares the queue of steps and the alert button with the
 * journey's code. The watch carries out steps and answers alerts even while a modal window keeps
 * that code from continuing.
 */
#include "tests/journeys/Journey.h"

#include "app/AppDelegate.h"
#include "download/windows/OfflinePageViews.h"
#include "foundation/AppGlobals.h"
#include "mainwindow/MainWindowController.h"
#include "platform/Sqlite.h"
#include "search/SearchFieldController.h"
#include "tests/support/ProgramRuns.h"
#include "tests/support/SimDownloadModule.h"
#include "ui/ColorTextButton.h"
#include "ui/MessageBox.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

void Journey::SetUp() {
    ASSERT_TRUE(sim.start());
    ASSERT_TRUE(sim.writeHostsFile(home.configHome() + "/com.ravlo.player/hosts.json"));
    ASSERT_TRUE(QDir().mkpath(support()));
    ASSERT_TRUE(sim.writePlayerConfigureFile(support() + "global_player_configure.json"));
    // Several journeys may run in one process: each is a run of its own.
    beginProgramRun();
    // A modal window runs its own loop: the watch runs inside it.
    m_watching = true;
    scheduleWatch();
}

void Journey::TearDown() {
    // The shutdown a quit runs.
    m_launch.reset();
    // The watch stays on until the launch is gone, so an alert raised during shutdown is still
    // answered. After this a timer already pending does nothing and does not re-arm.
    m_watching = false;
    endProgramRun();
}

bool Journey::startProgram(const QStringList& arguments) {
    m_launch = std::make_unique<ProgramLaunch>();
    int exitCode = 0;
    // The program path goes first, as in a real argument list. A false return means that this
    // launch ended early with an exit code, so there is no main page to wait for.
    if (!m_launch->start(QStringList{QCoreApplication::applicationFilePath()} + arguments, QDir::currentPath(),
                         exitCode)) {
        ADD_FAILURE() << "the launch was handed over (exit code " << exitCode << ")";
        return false;
    }
    return waitFor([] { return isMainPageLoaded.load(); }, 60000);
}

QWebEngineView* Journey::mainView() const {
    return mainWindowController ? mainWindowController->webView() : nullptr;
}

QVariant Journey::runJs(const QString& script, int timeoutMs) { return runJsIn(mainView(), script, timeoutMs); }

QVariant Journey::runJsIn(QWebEngineView* view, const QString& script, int timeoutMs) {
    if (!view) return {};
    // The answer is shared with the callback because the page may reply after the timeout, when
    // this function has already returned. The optional tells "no reply yet" from a reply that is
    // itself an invalid value.
    auto answer = std::make_shared<std::optional<QVariant>>();
    view->page()->runJavaScript(script, [answer](const QVariant& v) { *answer = v; });
    waitFor([&] { return answer->has_value(); }, timeoutMs);
    return answer->value_or(QVariant());
}

bool Journey::waitForJs(const QString& expression, int timeoutMs) { return waitForJsIn(mainView(), expression, timeoutMs); }

bool Journey::waitForJsIn(QWebEngineView* view, const QString& expression, int timeoutMs) {
    // The double negation reduces the result to a boolean, so an expression may yield a DOM
    // element or any other value. Each poll gets 2 seconds at most, so one unanswered script does
    // not use up the whole wait.
    return waitFor([&] { return runJsIn(view, "!!(" + expression + ")", 2000).toBool(); }, timeoutMs);
}

bool Journey::clickInPage(const QString& selector, int timeoutMs) { return clickInView(mainView(), selector, timeoutMs); }

bool Journey::clickInView(QWebEngineView* view, const QString& selector, int timeoutMs) {
    // Backslashes are escaped before quotes; the other way round, the backslash added for a quote
    // would be doubled. For example a[title='x'] becomes 'a[title=\'x\']'.
    const QString quoted = "'" + QString(selector).replace("\\", "\\\\").replace("'", "\\'") + "'";
    if (!waitForJsIn(view, "document.querySelector(" + quoted + ")", timeoutMs)) return false;
    // The element is looked up again because the page may have changed since the wait, in which
    // case the result is false.
    return runJsIn(view, "(function(){var e=document.querySelector(" + quoted + ");if(!e)return false;e.click();return true;})()")
        .toBool();
}

bool Journey::searchFor(const QString& keyword) {
    QLineEdit* field = delegate() ? delegate()->searchField()->field() : nullptr;
    if (!field) return false;
    click(field);
    typeText(field, keyword);
    QTest::keyClick(field, Qt::Key_Return);
    // The page type alone is not enough: a tile with a download button shows that results have
    // been rendered too.
    return waitForJs("MC.param('pageType') === 'search' && document.querySelector('.tile button.download')");
}

void Journey::click(QWidget* widget, QPoint at) {
    if (!widget) return;
    if (at == QPoint(-1, -1)) at = widget->rect().center();
    QTest::mouseMove(widget, at);
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
}

QWidget* Journey::clickWhereShown(QWidget* widget) {
    if (!widget) return nullptr;
    QWidget* top = widget->window();
    const QPoint spot = widget->mapTo(top, widget->rect().center());
    // childAt gives the topmost child at that spot, or null where only the window itself lies. A
    // caller can compare the returned widget with its own to learn whether something covered it.
    QWidget* hit = top->childAt(spot);
    if (!hit) hit = top;
    click(hit, hit->mapFrom(top, spot));
    return hit;
}

void Journey::typeText(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        // The character travels as the event's text with no key code, so scripts without a
        // matching key can be typed as well.
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

namespace {

// The texts of the rows a list shows in its viewport.
QStringList shownRows(const QAbstractItemView* list) {
    QStringList texts;
    const QAbstractItemModel* model = list->model();
    if (!model) return texts;
    for (int row = 0; row < model->rowCount(list->rootIndex()); ++row) {
        const QModelIndex index = model->index(row, 0, list->rootIndex());
        // Rows scrolled out of the viewport are left out, since the user does not see them.
        if (list->visualRect(index).intersects(list->viewport()->rect())) texts << index.data().toString();
    }
    return texts;
}

}  // namespace

QStringList Journey::textsIn(const QWidget* root) {
    QStringList texts;
    if (!root) return texts;
    QList<const QWidget*> widgets{root};
    // findChildren does not include the root, so the list starts with it.
    for (const QWidget* w : root->findChildren<QWidget*>()) widgets.append(w);
    for (const QWidget* w : widgets) {
        if (!w->isVisible()) continue;
        if (auto* label = qobject_cast<const QLabel*>(w)) texts << label->text();
        else if (auto* button = qobject_cast<const QAbstractButton*>(w)) texts << button->text();
        else if (auto* colour = qobject_cast<const ColorTextButton*>(w)) texts << colour->title();
        else if (auto* item = qobject_cast<const DownloadItemView*>(w)) texts << item->textContent();
        else if (auto* list = qobject_cast<const QAbstractItemView*>(w)) texts << shownRows(list);
    }
    // A null QString equals an empty one, so this drops every empty text.
    texts.removeAll(QString());
    return texts;
}

// A one-shot timer each time: a timer does not fire again while its own
// handler runs, and a step's action may open a modal window whose loop the
// next step must run in.
void Journey::scheduleWatch() {
    // At most one timer is pending at a time, which lets several places call this freely.
    if (m_watchPending || !m_watching) return;
    m_watchPending = true;
    // The context object belongs to the journey, so a timer still pending when it is destroyed
    // never fires on it.
    QTimer::singleShot(50, &m_watchContext, [this] {
        // Cleared before the steps run, or the scheduleWatch calls made inside them would be
        // refused and no timer would fire in a modal loop.
        m_watchPending = false;
        if (!m_watching) return;
        runShownSteps();
        answerShownAlerts();
        scheduleWatch();
    });
}

void Journey::runShownSteps() {
    if (m_steps.isEmpty()) return;
    // Only the first step is looked at, so a later one waits its turn even if its widget is
    // already showing.
    QWidget* shown = m_steps.first().find();
    if (!shown) return;
    // Taken before it runs: a step that opens a modal window lets the next
    // step run inside that window's loop.
    const Step step = m_steps.takeFirst();
    // Armed before the action, which may not return until a modal window closes.
    scheduleWatch();
    step.action(shown);
}

void Journey::answerShownAlerts() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<MessageBox*>(top);
        if (!box || !box->isVisible() || box->property("journeyAnswered").toBool()) continue;
        for (ColorTextButton* button : {box->leftButton(), box->rightButton()}) {
            // An alert without a button of this title stays open and unmarked, so a later
            // answerAlertsWith can still answer it.
            if (!button || !button->isVisible() || button->title() != m_alertButton) continue;
            // Marked before the click, because a box still visible on the next pass would
            // otherwise be clicked and recorded twice.
            box->setProperty("journeyAnswered", true);
            // The text is read while the box certainly exists; the click may close it.
            alertsSeen << box->messageText();
            scheduleWatch();
            click(button);
            // One alert per pass: the click may have changed the windows this loop is walking
            // through.
            return;
        }
    }
}

bool Journey::waitForFile(const QString& path, qint64 size, int timeoutMs) {
    return waitFor([&] {
        const QFileInfo info(path);
        return info.exists() && (size < 0 || info.size() == size);
    }, timeoutMs);
}

QList<QVariantMap> Journey::rows(const QString& file, const QString& sql) const {
    SqliteDatabase db;
    // A store that cannot be opened gives the same empty list as a query without rows.
    if (!db.open(support() + file)) return {};
    return db.query(sql);
}

QByteArray Journey::servedEpisode(const QString& tvId) const {
    auto* download = static_cast<SimDownloadModule*>(sim.module("download"));
    // The bytes are built from the simulator's own catalogue, address and clips, so they can be
    // compared with a downloaded file. The cast is unchecked and relies on "download" naming this
    // module type.
    return download->episodeBytes({sim.catalogue(), sim.baseUrl(), sim.clipsDir()}, tvId);
}

void Journey::screenshot(const QString& name) const {
    const QString dir = qEnvironmentVariable("MC_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // Windows up to 300 pixels wide are skipped, and the class name in the file name keeps
        // different kinds of window apart.
        if (top->isVisible() && top->isWindow() && top->width() > 300) {
            top->grab().save(dir + "/" + name + "-" + top->metaObject()->className() + ".png");
        }
    }
}
