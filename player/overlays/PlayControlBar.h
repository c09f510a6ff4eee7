#pragma once

#include "player/overlays/ControlBarLayout.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "player/overlays/SoundButton.h"
#include "player/overlays/SoundSlider.h"
#include "ui/ColorTextButton.h"

class PlayerControllerDelegate;
class UserDefaults;
class VolumeModel;

// The control bar along the bottom of the player window: play/pause, next
// episode, the times, the episode, quality, settings, subtitle, casting,
// download and full-screen buttons and the volume. It decides which buttons
// show for the playing type and width, keeps the volume (stored in
// "SOUNDVALUE") and hands every click and volume change to its delegate. A
// press on its background posts "CLICK_PLAY_CONTROL_WINDOW".
class PlayControlBar : public QWidget {
    Q_OBJECT
public:
    // `defaults` keeps the volume; may be null.
    explicit PlayControlBar(UserDefaults* defaults, QWidget* parent = nullptr);
    ~PlayControlBar() override;

    static constexpr int kHeight = 50;

    // Not owned; the first volume reaches it at once.
    void setDelegate(PlayerControllerDelegate* delegate);
    PlayerControllerDelegate* delegate() const { return m_delegate; }
    // Whether offline download is available, read at each evaluation.
    void setOfflineDownloadTest(std::function<bool()> test) { m_offlineTest = std::move(test); }

    // The button set of a playing type (0 online, 1 downloaded, 2 local),
    // the casting button's place and "00:00" "/00:00".
    void prepareButtonsWithType(qint64 type);
    qint64 videoType() const { return m_videoType; }
    void refreshPlayButton(bool playing);
    bool isPlaying() const { return m_isPlaying; }
    void refreshFullScreenButton(bool fullScreen);
    // Milliseconds; a duration of an hour or more turns the hours on.
    void setCurrentTime(qint64 ms);
    void setDurationTime(qint64 ms);
    bool isLongVideo() const { return m_isLongVideo; }
    QString currentTimeText() const { return m_currentTime->text(); }
    QString durationTimeText() const { return m_durationTime->text(); }
    void setBitStreamButtonTitle(const QString& title);

    void setNextSerieButtonState(bool enabled);
    void setDownloadButtonState(bool enabled);
    void setSeriesButtonState(bool enabled);
    void setBitStreamButtonState(bool enabled);
    void setSetButtonState(bool enabled);
    void setExpendScreenButtonState(bool enabled);
    void hideSeriesButton(bool hidden);

    // A volume step (the arrow keys and swipes: -20, +20).
    void handleSoundValue(qint64 step);
    qint64 soundVolume() const { return m_soundVolume; }
    VolumeModel* volume() const { return m_volume; }

    ColorTextButton* playButton() const { return m_playButton; }
    ColorTextButton* nextSerieButton() const { return m_nextSerieButton; }
    ColorTextButton* seriesButton() const { return m_seriesButton; }
    ColorTextButton* subtitleButton() const { return m_subtitleButton; }
    ColorTextButton* bitStreamButton() const { return m_bitStreamButton; }
    ColorTextButton* setButton() const { return m_setButton; }
    ColorTextButton* downloadButton() const { return m_downloadButton; }
    ColorTextButton* expendScreenButton() const { return m_expendScreenButton; }
    ColorTextButton* maximizeButton() const { return m_maximizeButton; }
    SoundButton* volumeButton() const { return m_volumeButton; }
    SoundSlider* soundSlider() const { return m_soundSlider; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    ColorTextButton* makeButton(const QString& normal, const QString& hover, const QString& pressed,
                                const QSize& size, void (PlayerControllerDelegate::*action)());
    void placeButtons();
    void applyRules(bool withEnabledStates);
    bool offlineDownloadAvailable() const;
    QString timeFor(qint64 ms) const;

    PlayerControllerDelegate* m_delegate = nullptr;
    std::function<bool()> m_offlineTest;
    qint64 m_videoType = 0;
    bool m_isLongVideo = false;
    bool m_isPlaying = false;
    qint64 m_soundVolume = 0;
    // The casting button keeps its distance from the right edge once placed.
    double m_castingRightOffset = 0;
    double m_castingTop = 0;

    VolumeModel* m_volume = nullptr;
    QPointer<ColorTextButton> m_playButton, m_nextSerieButton, m_seriesButton, m_subtitleButton, m_bitStreamButton,
        m_setButton, m_downloadButton, m_expendScreenButton, m_maximizeButton;
    QPointer<SoundButton> m_volumeButton;
    QPointer<SoundSlider> m_soundSlider;
    QPointer<QLabel> m_currentTime, m_durationTime;
};
