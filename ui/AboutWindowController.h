#pragma once

#include "ui/ColorTextButton.h"
#include "ui/DialogWindowController.h"

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <functional>

class ThemeManager;

// The about box's content: a rounded light background (radius 5, grey 248).
class AboutContentView : public QWidget {
    Q_OBJECT
public:
    explicit AboutContentView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* e) override;
};

// The version panel: its background image "bj" at its origin.
class VersionView : public QWidget {
    Q_OBJECT
public:
    explicit VersionView(QWidget* parent = nullptr);
    QImage bkImage() const { return m_bkImage; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QImage m_bkImage;
};

// The about box: logo, name, version and legal notice, and a "more" toggle
// that lengthens the window downward by 70 to show the versions of the player
// engine, its CDN component and the download module.
class AboutWindowController : public DialogWindowController {
    Q_OBJECT
public:
    static constexpr int kWidth = 360;
    static constexpr int kHeight = 240;
    static constexpr int kPanelHeight = 70;

    explicit AboutWindowController(QObject* parent = nullptr);
    ~AboutWindowController() override;

    // Where the versions come from. The engine's text holds the engine's and
    // the CDN component's versions separated by a line feed (default
    // KrelPlayer::krelPlayerVersion); the download module's is registered by
    // the download manager (none by default). Empty restores the default.
    using VersionSource = std::function<QString()>;
    static void setEngineVersionSource(VersionSource source);
    static void setDownloadModuleVersionSource(VersionSource source);

    void moreInfo();
    void closeWindow();
    bool isShow() const { return m_isShow; }

    // Colours and fonts of the current theme, where it has them.
    void applyTheme(ThemeManager& theme);

    QLabel* appName() const { return m_appName; }
    QLabel* appVersion() const { return m_appVersion; }
    QLabel* appCopyRight() const { return m_appCopyRight; }
    ColorTextButton* moreInfoButton() const { return m_moreInfo; }
    ColorTextButton* closeBtn() const { return m_closeBtn; }
    VersionView* dllVersionView() const { return m_dllVersionView; }
    QLabel* krel() const { return m_krel; }
    QLabel* krelVersion() const { return m_krelVersion; }
    QLabel* veld() const { return m_veld; }
    QLabel* veldVersion() const { return m_veldVersion; }
    QLabel* vexo() const { return m_vexo; }
    QLabel* vexoVersion() const { return m_vexoVersion; }

protected:
    QWidget* loadWindow() override;
    void windowDidLoad() override;

private:
    bool m_isShow = false;
    QPointer<QLabel> m_appLogo, m_appName, m_appVersion, m_appCopyRight;
    QPointer<ColorTextButton> m_moreInfo, m_closeBtn;
    QPointer<VersionView> m_dllVersionView;
    QPointer<QLabel> m_krel, m_krelVersion, m_veld, m_veldVersion, m_vexo, m_vexoVersion;
};
