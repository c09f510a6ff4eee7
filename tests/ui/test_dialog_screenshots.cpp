// Saves pictures of the dialogs, drawn with the current theme, into
// $MC_SCREENSHOT_DIR (skipped when it is not set).

#include "ui/AboutWindowController.h"
#include "ui/FeedbackWindowController.h"
#include "ui/MessageBox.h"
#include "tests/support/TestEnvironment.h"
#include "foundation/ThemeManager.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

namespace {

bool save(QWidget* w, const QString& dir, const QString& name) {
    w->show();
    waitFor([] { return false; }, 150);
    const QImage shot = w->grab().toImage();
    return !shot.isNull() && shot.save(QDir(dir).filePath(name));
}

}  // namespace

TEST(DialogScreenshots, SavedWhenAsked) {
    const QString dir = qEnvironmentVariable("MC_SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "MC_SCREENSHOT_DIR not set";
    ASSERT_TRUE(QDir().mkpath(dir));
    ThemeManager theme;

    MessageBox box;
    box.applyTheme(theme);
    box.setMessageText(QStringLiteral("你选择的视频已经加入离线缓存列表"));
    box.setInformativeText(QStringLiteral("点击 \"查看列表\" 可管理离线缓存任务"));
    box.setLeftButtonText(QStringLiteral("查看列表"));
    box.setRightButtonText(QStringLiteral("确定"));
    box.setMessageBoxStyle(1);
    box.setShowCloseButton(true);
    EXPECT_TRUE(save(&box, dir, "message-box.png"));

    MessageBox warning;
    warning.applyTheme(theme);
    warning.setMessageText(QStringLiteral("无法离线"));
    warning.setInformativeText(QStringLiteral("由于版权原因该视频无法离线 ，请在线观看"));
    warning.setLeftButtonText(QString());
    warning.setRightButtonText(QStringLiteral("确定"));
    warning.setMessageBoxStyle(2);
    EXPECT_TRUE(save(&warning, dir, "message-box-warning.png"));

    AboutWindowController::setDownloadModuleVersionSource([] { return QStringLiteral("2.3.1"); });
    AboutWindowController about;
    about.applyTheme(theme);
    about.moreInfo();
    EXPECT_TRUE(save(about.window(), dir, "about-window.png"));
    AboutWindowController::setDownloadModuleVersionSource({});

    FeedbackWindowController feedback(QStringLiteral("statusbar"));
    feedback.applyTheme(theme);
    feedback.typeDetails()->button(0)->setChecked(true);
    feedback.descText()->setPlainText(QStringLiteral("播放到一半画面卡住"));
    feedback.mobile()->setText(QStringLiteral("13800138000"));
    feedback.email()->setText(QStringLiteral("abc"));
    feedback.submitFeedback();  // shows the e-mail warning
    EXPECT_TRUE(save(feedback.window(), dir, "feedback-window.png"));
}
