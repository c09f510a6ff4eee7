#include "mainwindow/MainWindowController.h"

#include "mainwindow/JSBridgeInstaller.h"

#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "mainwindow/JSHandler.h"
#include "mainwindow/MainWindowLog.h"
#include "foundation/AppGlobals.h"
#include "history/PlayRecordDBManager.h"
#include "history/PlayRecordEngine.h"
#include "foundation/ThemeManager.h"
#include "foundation/Utils.h"
#include "ui/CustomButton.h"
#include "ui/CustomMainWindow.h"
#include "ui/DialogTheme.h"

#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <QWidget>

namespace {

constexpr int kTitleBarHeight = 50;
constexpr int kMenuButtonSize = 20;
constexpr int kMenuButtonRightMargin = 14;

}  // namespace

MainWindowController::MainWindowController(QObject* parent) : QObject(parent) {
    m_window = std::make_unique<CustomMainWindow>(QRect(0, 0, 1100, 700));
    m_window->setObjectName("MainWindow");
    m_window->setWindowTitle(QGuiApplication::applicationDisplayName());
    m_window->setMinimumFrameSize(QSize(1000, 640));
    m_window->setHasShadow(true);

    // The page lies under the title bar, which the window adds on top.
    QWidget* content = m_window->contentView();
    content->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, kTitleBarHeight, 0, 0);
    m_webView = new QWebEngineView(content);
    layout->addWidget(m_webView);
    m_window->awakeFromNib();

    m_menuButton = new ImageButton(m_window->titleBar());
    m_menuButton->setObjectName("ProgramMenuButton");
    m_menuButton->setEnabled(false);
    connect(m_menuButton, &ImageButton::clicked, this, &MainWindowController::showProgramMenu);
    m_window->titleBar()->installEventFilter(this);
    m_window->installEventFilter(this);
    placeMenuButton();
    m_menuButton->show();

    m_channel = new QWebChannel(this);
    m_channel->registerObject("JSHandler", new JSHandlerChannelObject(m_webView));
    m_webView->page()->scripts().insert(webChannelScript());
    connect(m_webView, &QWebEngineView::urlChanged, this, [this] { updateChannelForUrl(); });

    m_window->setWindowOpacity(0.0);
}

MainWindowController::~MainWindowController() {
    // The window's own teardown must not reach eventFilter, which reads the window.
    m_window->removeEventFilter(this);
    if (TitleBar* bar = m_window->titleBar()) bar->removeEventFilter(this);
}

QString MainWindowController::mainPagePath() const {
    return Bundle::main().pathForResource("web/index.html");
}

void MainWindowController::updateChannelForUrl() {
    // Only the program's own pages may reach native code.
    const bool trusted = JSHandler::isLocalPage(m_webView->url());
    m_webView->page()->setWebChannel(trusted ? m_channel : nullptr);
}

void MainWindowController::showWindow(QObject*) {
    if (!m_loaded) {
        m_loaded = true;
        const QUrl url = QUrl::fromLocalFile(mainPagePath());
        m_webView->page()->setWebChannel(m_channel);
        qCInfo(lcMainWindow) << "load main page" << url.toString();
        m_webView->load(url);
        scheduleStartupJobs();
    }
    m_window->setWindowOpacity(m_hidden ? 0.0 : 1.0);
    m_window->show();
    m_window->raise();
}

QWidget* MainWindowController::window() const { return m_window.get(); }

bool MainWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window->titleBar() && event->type() == QEvent::Resize) placeMenuButton();
    if (watched == m_window.get() && event->type() == QEvent::WindowStateChange) followFullScreen();
    return QObject::eventFilter(watched, event);
}

void MainWindowController::followFullScreen() {
    // The bar does not move the window in full screen, and zoom reads "leave".
    const bool fullScreen = m_window->isFullScreen();
    m_window->setIsFullScreen(fullScreen);
    TitleBar* bar = m_window->titleBar();
    bar->setIsFullScreen(fullScreen);
    bar->zoomButton()->setHotImgeName(fullScreen ? QStringLiteral("max_exit") : QStringLiteral("max_h"));
}

void MainWindowController::placeMenuButton() {
    if (!m_menuButton) return;
    const QWidget* bar = m_menuButton->parentWidget();
    m_menuButton->setGeometry(bar->width() - kMenuButtonRightMargin - kMenuButtonSize,
                              (bar->height() - kMenuButtonSize) / 2, kMenuButtonSize, kMenuButtonSize);
    if (m_searchView) {
        const QSize size = m_searchView->sizeHint();
        m_searchView->setGeometry(m_menuButton->x() - 24 - size.width(), (bar->height() - size.height()) / 2,
                                  size.width(), size.height());
    }
}

void MainWindowController::setSearchView(QWidget* view) {
    m_searchView = view;
    if (!view) return;
    view->setParent(m_window->titleBar());
    view->adjustSize();
    placeMenuButton();
    view->show();
}

void MainWindowController::showSearchResultPage(const QString& keyword, const QString& source) {
    // The keyword travels as one query value; the page shows it as text.
    QUrl url = QUrl::fromLocalFile(Bundle::main().pathForResource("web/client.html"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("pageType"), QStringLiteral("search"));
    query.addQueryItem(QStringLiteral("keyword"), QString::fromLatin1(QUrl::toPercentEncoding(keyword)));
    query.addQueryItem(QStringLiteral("source"), QString::fromLatin1(QUrl::toPercentEncoding(source)));
    url.setQuery(query);
    m_webView->load(url);
}

void MainWindowController::setProgramMenu(QMenu* menu) {
    m_programMenu = menu;
    if (m_menuButton) m_menuButton->setEnabled(menu != nullptr);
}

void MainWindowController::showProgramMenu() {
    if (!m_programMenu || !m_menuButton) return;
    const QPoint under = m_menuButton->mapToGlobal(QPoint(m_menuButton->width(), m_menuButton->height() + 4));
    m_programMenu->popup(under - QPoint(m_programMenu->sizeHint().width(), 0));
}

void MainWindowController::applyTheme(ThemeManager& theme) {
    if (theme.imageStyles().contains(QStringLiteral("MainWindowTitleBar"))) {
        m_window->titleBar()->setBackground(theme.imageForKey(QStringLiteral("MainWindowTitleBar")));
        m_window->titleBar()->update();
    }
    QWidget* content = m_window->contentView();
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, DialogTheme::color(theme, QStringLiteral("MainWindowBk"), QColor(22, 22, 22)));
    content->setPalette(palette);
    if (m_menuButton) {
        m_menuButton->setNormalImageName(theme.imagePathForKey(QStringLiteral("MainWindowMenuNormal")));
        m_menuButton->setHotImageName(theme.imagePathForKey(QStringLiteral("MainWindowMenuHover")));
        m_menuButton->setSelectImageName(theme.imagePathForKey(QStringLiteral("MainWindowMenuHover")));
        m_menuButton->update();
    }
}

void MainWindowController::setWindowHide(bool hide) {
    m_hidden = hide;
    m_window->setWindowOpacity(hide ? 0.0 : 1.0);
}

void MainWindowController::performJSMethod(const QString& function, const QVariantList& arguments) {
    static const QRegularExpression name("^[A-Za-z_$][A-Za-z0-9_$]*$");
    if (!name.match(function).hasMatch()) {
        qCWarning(lcMainWindow) << "refused page function" << function;
        return;
    }
    // Arguments travel as JSON, so no value can change the script.
    QByteArray args = QJsonDocument(QJsonArray::fromVariantList(arguments)).toJson(QJsonDocument::Compact);
    args = args.mid(1, args.size() - 2);
    const QString script = QString("if (typeof window.%1 === 'function') { window.%1(%2); }")
                               .arg(function, QString::fromUtf8(args));
    m_webView->page()->runJavaScript(script);
}

void MainWindowController::setStartupJobDelays(int downloadSettingMs, int playPolicyMs) {
    m_downloadSettingDelayMs = downloadSettingMs;
    m_playPolicyDelayMs = playPolicyMs;
}

void MainWindowController::scheduleStartupJobs() {
    if (m_jobsScheduled) return;
    m_jobsScheduled = true;
    // Recent records after 60 s (when signed in), the record upload after 600 s.
    if (playRecordEngine) playRecordEngine->scheduleRecentPlayRecordFetch();
    PlayRecordDBManager::sharedPlayRecordDBManager().scheduleUploadToServer();
    QTimer::singleShot(m_downloadSettingDelayMs, this, [] {
        dispatchGlobal([] { Utils::updateCloudConfigForType(Utils::kCloudConfigDownloadSetting); });
    });
    QTimer::singleShot(m_playPolicyDelayMs, this, [] {
        dispatchGlobal([] { Utils::updateCloudConfigForType(Utils::kCloudConfigWebPlayPolicy); });
    });
}
