/*
 * Keeps a ready-made copy of the download views' theme colours and images. The constructor
 * subscribes to theme changes and loads once; each later notification runs the same full reload,
 * which overwrites every public field. No signal is sent from here, so a view has to read the
 * fields again after a change.
 */
#include "download/windows/DownloadThemeManager.h"

#include "foundation/ThemeManager.h"
#include "platform/NotificationCenter.h"

// The theme store is held by reference and must outlive this object.
DownloadThemeManager::DownloadThemeManager(ThemeManager& theme, QObject* parent) : QObject(parent), m_theme(theme) {
    NotificationCenter::defaultCenter().addObserver(kThemeManagerShouldChangeTheme, this,
                                                    [this](const Notification&) { initThemeStyle(); });
    // Fills the fields before the constructor returns, without waiting for a first theme change.
    initThemeStyle();
}

// The observer's callback captures this, so it has to be removed before the object goes away.
DownloadThemeManager::~DownloadThemeManager() { NotificationCenter::defaultCenter().removeObserver(this); }

void DownloadThemeManager::initThemeStyle() {
    // Keys are looked up exactly as spelled below, so altering a spelling asks the store for
    // another entry.
    auto image = [this](const char* key) { return m_theme.imageForKey(QString::fromLatin1(key)); };
    auto color = [this](const char* key) { return m_theme.colorForKey(QString::fromLatin1(key)); };
    selectNormal = image("DownloadCheckBoxNormal");
    selectHover = image("DownloadCheckBoxHover");
    selectPush = image("DownloadCheckBoxPush");
    unselectNormal = image("DownloadunCheckBoxNormal");
    unselectHover = image("DownloadunCheckBoxHover");
    unselectPush = image("DownloadCheckBoxPush");
    cellNormalText = color("DownloadItemTextNormal");
    cellHoverText = color("DownloadItemTextHover");
    speedButtonTextNormalColor = color("DownloadSpeedBttonNormal");
    speedButtonTextHoverColor = color("DownloadSpeedBttonHover");
    speedTipsTextColor = color("DownloadSpeedTipsTextColor");
    speedTipsJoinColor = color("DonwloadSpeedTipsJoinColor");
    cellEvenbackgroundColor = color("DownloadItemevenNormal");
    celloddbackgroundColor = color("DownloadItemoddNormal");
    cellHoverbackgroundColor = color("DownloadItemHover");
    progressBackgroundColor = color("DownloadProgressBackground");
    progressFrontgroundColor = color("DownloadProgressFrontground");
    // The same key is used for an image here and a colour on the next line, through separate
    // lookups.
    downloadCompletImage = image("DownloadComplete");
    downloadComplete = color("DownloadComplete");
    pauseNormalImg = image("DownloadPauseNormal");
    pauseHotImg = image("DownloadPauseHover");
    beginNormalImg = image("DownloadBeginNormal");
    beginHotImg = image("DownloadBeginHover");
    playNormalImg = image("DownloadPlayNormal");
    playHotImg = image("DownloadPlayHover");
    deleteNormalImage = image("DownloadDeleteNormal");
    deleteHoverImage = image("DownloadDeleteHover");
    speedNormalImage = image("DownloadSpeedNormal");
    speedHotImage = image("DownloadSpeedNormal");
    speedDownloadTipsBgImg = image("DownloadSpeedTipsBg");
    speedDownloadTipsSingleBgImg = image("DownloadSpeedTipsSingleBg");
}
