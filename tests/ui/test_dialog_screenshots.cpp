// The dialogs as a user sees them in each theme: the message box, About and
// Feedback keep their own light look (a rounded 248 grey), whatever the
// theme, with nothing in the desktop style's default grey. The pictures go
// into $MC_SCREENSHOT_DIR (scripts/test sets it; skipped when not set).

#include "foundation/ThemeManager.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TestEnvironment.h"
#include "ui/AboutWindowController.h"
#include "ui/FeedbackWindowController.h"
#include "ui/MessageBox.h"
#include "ui/TextField.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace {

const QColor kDialogGrey(248, 248, 248);

// The dialog drawn as it shows, its picture saved, and what it must show.
void expectOwnLook(QWidget* w, const QRect& visible, const QString& name) {
    w->show();
    waitFor([] { return false; }, 150);
    const QImage shot = Screenshots::grab(w);
    ASSERT_FALSE(shot.isNull()) << name.toStdString();
    EXPECT_TRUE(Screenshots::save(shot, name)) << name.toStdString();
    EXPECT_EQ(Screenshots::mostCommon(shot, visible), kDialogGrey) << name.toStdString();
    EXPECT_EQ(Screenshots::defaultLookPatches(shot, visible), 0) << name.toStdString();
    w->hide();
}

}  // namespace

TEST(DialogScreenshots, EachDialogInItsOwnLookInBothThemes) {
    if (Screenshots::folder().isEmpty()) GTEST_SKIP() << "MC_SCREENSHOT_DIR not set";
    for (const char* themeName : {"BlackTheme", "WhiteTheme"}) {
        SCOPED_TRACE(themeName);
        const QString suffix = QLatin1String("-") + QLatin1String(themeName);
        ThemeManager theme;
        theme.changeTheme(QLatin1String(themeName), false);

        MessageBox box;
        box.applyTheme(theme);
        box.setMessageText(QStringLiteral("你选择的视频已经加入离线缓存列表"));
        box.setInformativeText(QStringLiteral("点击 \"查看列表\" 可管理离线缓存任务"));
        box.setLeftButtonText(QStringLiteral("查看列表"));
        box.setRightButtonText(QStringLiteral("确定"));
        box.setMessageBoxStyle(1);
        box.setShowCloseButton(true);
        expectOwnLook(&box, box.frameRect(), "message-box" + suffix);

        MessageBox warning;
        warning.applyTheme(theme);
        warning.setMessageText(QStringLiteral("无法离线"));
        warning.setInformativeText(QStringLiteral("由于版权原因该视频无法离线 ，请在线观看"));
        warning.setLeftButtonText(QString());
        warning.setRightButtonText(QStringLiteral("确定"));
        warning.setMessageBoxStyle(2);
        expectOwnLook(&warning, warning.frameRect(), "message-box-warning" + suffix);

        AboutWindowController::setDownloadModuleVersionSource([] { return QStringLiteral("2.3.1"); });
        AboutWindowController about;
        about.applyTheme(theme);
        about.moreInfo();
        // The version panel's picture below is not the window's fill.
        expectOwnLook(about.window(), QRect(0, 0, about.window()->width(), 200), "about-window" + suffix);
        AboutWindowController::setDownloadModuleVersionSource({});

        FeedbackWindowController feedback(QStringLiteral("statusbar"));
        feedback.applyTheme(theme);
        ASSERT_NE(feedback.typeDetails(), nullptr);
        QAbstractButton* category = feedback.typeDetails()->button(0);
        ASSERT_NE(category, nullptr);
        category->setChecked(true);
        feedback.descText()->setPlainText(QStringLiteral("播放到一半画面卡住"));
        feedback.mobile()->setText(QStringLiteral("13800138000"));
        feedback.email()->setText(QStringLiteral("abc"));
        feedback.submitFeedback();  // shows the e-mail warning
        expectOwnLook(feedback.window(), QRect(), "feedback-window" + suffix);
    }
}
