#pragma once

#include "ui/ColorTextButton.h"
#include <QLabel>
#include "ui/DialogWindowController.h"

#include <QPointer>

#include <functional>

class UserDefaults;

// The player settings dialog: skipping openings and endings, the picture
// scale and the video coding, with radio-style choices and a close button.
// Skip and scale take effect at once through the hooks; the coding is only
// recorded (h265Selected) for the opener. Every way of closing it ends the
// modal run and posts "modalWindowClosed".
class PlayerSetting : public DialogWindowController {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void(bool)> setSkipTitleTrailer;
        std::function<void(int)> setPlayerScale;
        // The processor's brand string contains "i7".
        std::function<bool()> powerThanI7;
    };

    PlayerSetting(UserDefaults* defaults, Hooks hooks, QObject* parent = nullptr);

    void movieSupportH265(int bitStream);
    bool h265Selected() const { return m_h265Selected; }
    void setH265Selected(bool selected) { m_h265Selected = selected; }
    bool isFullScreen() const { return m_isFullScreen; }
    void setIsFullScreen(bool fullScreen) { m_isFullScreen = fullScreen; }
    int showSettingWindow() { return runModal(); }

    bool isSkipTitleTrailer() const { return m_isSkipTitleTrailer; }
    int videoScale() const { return m_videoScale; }
    int supportH265() const { return m_supportH265; }
    // The H.265 choice's images: "off" or, without an H.265 stream, the invalid one.
    QString h265ImageName() const { return m_h265Image; }

    // The choices: 0 yes, 1 no; 0 normal, 1 16:9, 2 4:3, 3 fill; 0 H.264, 1 H.265.
    void skipOverHeadBtnClicked(int choice);
    void screenSizeBtnClicked(int choice);
    void codingBtnClicked(int choice);
    void closeButtonClicked() { closeDialog(); }

    ColorTextButton* skipChoice(int i) const { return m_skip[i]; }
    ColorTextButton* scaleChoice(int i) const { return m_scale[i]; }
    ColorTextButton* codingChoice(int i) const { return m_coding[i]; }
    ColorTextButton* closeButton() const { return m_close; }
    QLabel* warningLabel() const { return m_warning; }
    QLabel* exclamation() const { return m_exclamation; }

    // The scale choice a stored "VIDEOSCALE" highlights.
    static int scaleChoiceFor(int videoScale);

protected:
    QWidget* loadWindow() override;
    void windowDidLoad() override;

private:
    void refreshH265Btn();
    ColorTextButton* makeChoice(QWidget* parent, const QString& label, int x, int y, std::function<void()> action);

    UserDefaults* m_defaults;
    Hooks m_hooks;
    bool m_isSkipTitleTrailer = true;
    int m_videoScale = 0;
    int m_supportH265 = 0;
    bool m_powerThanI7 = false;
    bool m_isFullScreen = false;
    bool m_h265Selected = false;
    QString m_h265Image;
    QPointer<ColorTextButton> m_skip[2];
    QPointer<ColorTextButton> m_scale[4];
    QPointer<ColorTextButton> m_coding[2];
    QPointer<ColorTextButton> m_close;
    QPointer<QLabel> m_warning;
    QPointer<QLabel> m_exclamation;
};
