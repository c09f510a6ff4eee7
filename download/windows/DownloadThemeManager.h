#pragma once

#include <QColor>
#include <QImage>
#include <QObject>

class ThemeManager;

// The colours and images of the offline-download views, read from the theme
// store at creation and again on every theme change, before the views re-read
// them in their own theme step.
class DownloadThemeManager : public QObject {
    Q_OBJECT
public:
    explicit DownloadThemeManager(ThemeManager& theme, QObject* parent = nullptr);
    ~DownloadThemeManager() override;

    // Reloads every entry from the current theme.
    void initThemeStyle();
    // The theme store itself, for the views that read keys of their own.
    ThemeManager& theme() const { return m_theme; }

    QImage selectNormal, selectHover, selectPush;
    QImage unselectNormal, unselectHover, unselectPush;
    QColor cellNormalText, cellHoverText;
    QColor speedButtonTextNormalColor, speedButtonTextHoverColor;
    QColor speedTipsTextColor, speedTipsJoinColor;
    QColor cellEvenbackgroundColor, celloddbackgroundColor, cellHoverbackgroundColor;
    QColor progressBackgroundColor, progressFrontgroundColor;
    QImage downloadCompletImage;
    QColor downloadComplete;
    QImage pauseNormalImg, pauseHotImg, beginNormalImg, beginHotImg, playNormalImg, playHotImg;
    QImage deleteNormalImage, deleteHoverImage, speedNormalImage, speedHotImage;
    QImage speedDownloadTipsBgImg, speedDownloadTipsSingleBgImg;

private:
    ThemeManager& m_theme;
};
