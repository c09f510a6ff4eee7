/*
 * Builds the bar's buttons, time labels and volume controls and keeps them in step with the
 * playing type and the width. Clicks go straight to the delegate, while volume changes pass
 * through the shared VolumeModel and come back by its signal. Which buttons show is decided by
 * ControlBarLayout from the type, the width and the offline test. A new type applies visibility,
 * enabled states and the casting button's place; a resize repeats only positions and visibility,
 * so enabled states set by the owner in between survive it.
 */
#include "player/overlays/PlayControlBar.h"

#include "foundation/Extensions.h"
#include "platform/NotificationCenter.h"
#include "player/overlays/PlayerControllerDelegate.h"
#include "player/overlays/SoundButton.h"
#include "player/overlays/SoundSlider.h"
#include "player/overlays/TimeText.h"
#include "player/overlays/VolumeModel.h"
#include "ui/ColorTextButton.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

const QColor kGrey(172, 172, 172);
const QColor kGreen(72, 179, 0);
constexpr int kButtonTop = 16;
constexpr QSize kIconSize(26, 26);

// Right-hand buttons: their left edges counted from the bar's right edge.
constexpr int kMaximizeRight = 38;
constexpr int kSoundSliderRight = 131;
constexpr int kVolumeButtonRight = 159;
// The settings and subtitle buttons are both placed from this offset, so the layout rules decide
// which of them is seen there.
constexpr int kSettingsRight = 201;
// An offset less the button's width gives its right side: 265 - 52 = 213, which leaves 12 px
// before the settings button at 201. Widening a button therefore means moving those to its left.
constexpr int kQualityRight = 265;
constexpr int kDownloadRight = 307;

void setImages(ColorTextButton* button, const QString& normal, const QString& hover, const QString& pressed) {
    button->setNormalImageName(normal);
    button->setHoverImageName(hover);
    // An empty name leaves the pressed image as it was instead of clearing it, which suits buttons
    // made without one.
    if (!pressed.isEmpty()) button->setSelectImageName(pressed);
    button->update();
}

QLabel* makeLabel(QWidget* parent, Qt::Alignment alignment) {
    auto* label = new QLabel(parent);
    QFont font = label->font();
    font.setPixelSize(12);
    label->setFont(font);
    label->setAlignment(alignment | Qt::AlignVCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, kGrey);
    label->setPalette(palette);
    // A press on the time text falls through to the bar and counts as a press on its background.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

}  // namespace

PlayControlBar::PlayControlBar(UserDefaults* defaults, QWidget* parent) : QWidget(parent) {
    // Without tracking, Qt reports moves only while a mouse button is held, so a hovering pointer
    // could not be followed over the bar.
    setMouseTracking(true);
    m_volume = new VolumeModel(defaults, this);
    // Connected before restore() at the end of the constructor, so that a volume emitted there is
    // already recorded. The delegate is called before m_soundVolume changes: during that call
    // soundVolume() still gives the previous value.
    connect(m_volume, &VolumeModel::volumeChanged, this, [this](qint64 volume) {
        if (m_delegate) m_delegate->handleChangedSoundValue(volume);
        m_soundVolume = volume;
    });

    using D = PlayerControllerDelegate;
    m_playButton = makeButton("pPause", "pPause_h", "pPause_p", kIconSize, &D::playButtonClicked);
    m_nextSerieButton = makeButton("NextFilmBtnNormal", "NextFilmBtnHover", "NextFilmBtnPush", kIconSize,
                                   &D::nextSerieButtonClicked);
    m_seriesButton = makeButton("xuanji", "xuanji_h", "xuanji_p", QSize(44, 26), &D::seriesButtonClicked);
    m_seriesButton->setTitle(QStringLiteral("选集"));
    m_seriesButton->setNormalColor(kGrey);
    m_seriesButton->setHoverColor(kGreen);
    m_maximizeButton = makeButton("PlayerMaximizeNormal", "PlayerMaximizeHover", "PlayerMaximizePush", kIconSize,
                                  &D::maximizeButtonClicked);
    m_subtitleButton = makeButton("subtitleBtn", "subtitleBtn_h", QString(), kIconSize, &D::subtitleButtonClicked);
    m_downloadButton = makeButton("PlayerDownloadBtnNormal", "PlayerDownloadBtnHover", "PlayerDownloadBtnPush",
                                  kIconSize, &D::downloadButtonClicked);
    m_setButton = makeButton("PlayerSettingNormal", "PlayerSettingHover", "PlayerSettingPush", kIconSize,
                             &D::setButtonClicked);
    m_expendScreenButton = makeButton("dlnaBtn", "dlnaBtn_h", QString(), kIconSize, &D::expendScreenButtonClicked);
    m_expendScreenButton->setDisableImageName(QStringLiteral("dlnaBtn_d"));
    m_bitStreamButton = makeButton("definitionbtn", "definitionbtn_h", "definitionbtn_p", QSize(52, 26),
                                   &D::bitStreamButtonClicked);
    m_bitStreamButton->setDisableImageName(QStringLiteral("definitionbtn_disable"));
    m_bitStreamButton->setNormalColor(kGrey);
    m_bitStreamButton->setHoverColor(kGreen);
    m_bitStreamButton->setPushColor(kGreen);
    m_bitStreamButton->setDisableColor(kGrey);
    for (ColorTextButton* button : {m_seriesButton.data(), m_bitStreamButton.data()}) {
        QFont font = button->font();
        font.setPixelSize(12);
        button->setFont(font);
    }

    // Button and slider work on the same model, so neither needs to know about the other.
    m_volumeButton = new SoundButton(m_volume, this);
    m_soundSlider = new SoundSlider(m_volume, this);
    m_currentTime = makeLabel(this, Qt::AlignRight);
    m_durationTime = makeLabel(this, Qt::AlignLeft);
    m_currentTime->setText(QStringLiteral("00:00"));
    m_durationTime->setText(QStringLiteral("/00:00"));

    // Sets a width to lay out from; the children must all exist by now, because the calls below
    // move, show and hide them.
    resize(700, kHeight);
    placeButtons();
    prepareButtonsWithType(0);
    // The first volume already goes the whole way (delegate, "SOUNDVALUE").
    m_volume->restore();
}

PlayControlBar::~PlayControlBar() = default;

// The click handler keeps the member pointer and reads m_delegate at the time of the click. The
// delegate can thus be set or replaced after the buttons are made, and a click without one does
// nothing.
ColorTextButton* PlayControlBar::makeButton(const QString& normal, const QString& hover, const QString& pressed,
                                            const QSize& size, void (PlayerControllerDelegate::*action)()) {
    auto* button = new ColorTextButton(this);
    button->setFixedSize(size);
    setImages(button, normal, hover, pressed);
    connect(button, &ColorTextButton::clicked, this, [this, action] {
        if (m_delegate) (m_delegate->*action)();
    });
    return button;
}

void PlayControlBar::setDelegate(PlayerControllerDelegate* delegate) {
    // The bar does not track the delegate's lifetime: if the bar outlives it, null has to be set
    // here first.
    m_delegate = delegate;
}

bool PlayControlBar::offlineDownloadAvailable() const {
    // With no test installed, offline download counts as unavailable.
    return m_offlineTest && m_offlineTest();
}

// The left group has fixed positions and the right group follows the right edge: at width 700 the
// maximize button is at 662, quality at 435 and download at 393. Hidden buttons are moved too, so
// they are in place when shown.
void PlayControlBar::placeButtons() {
    const int w = width();
    m_playButton->move(12, kButtonTop);
    m_nextSerieButton->move(46, kButtonTop);
    m_currentTime->setGeometry(80, kButtonTop + 3, 56, 20);
    m_durationTime->setGeometry(136, kButtonTop + 3, 72, 20);
    m_seriesButton->move(214, kButtonTop);
    m_maximizeButton->move(w - kMaximizeRight, kButtonTop);
    m_soundSlider->move(w - kSoundSliderRight, kButtonTop + 7);
    m_volumeButton->move(w - kVolumeButtonRight, kButtonTop + 3);
    m_setButton->move(w - kSettingsRight, kButtonTop);
    m_subtitleButton->move(w - kSettingsRight, kButtonTop);
    m_bitStreamButton->move(w - kQualityRight, kButtonTop);
    m_downloadButton->move(w - kDownloadRight, kButtonTop);
    // Uses the distance stored by prepareButtonsWithType: an origin of 400 at width 700 stores
    // 300, which gives 600 at width 900.
    m_expendScreenButton->move(int(w - m_castingRightOffset), int(m_castingTop));
}

void PlayControlBar::applyRules(bool withEnabledStates) {
    const ControlBarLayout::Buttons rules =
        ControlBarLayout::buttonsFor(ControlBarLayout::typeOf(m_videoType), width(), offlineDownloadAvailable());
    const std::pair<ColorTextButton*, ControlBarLayout::Rule> table[] = {
        {m_nextSerieButton, rules.nextSerie}, {m_seriesButton, rules.series},
        {m_subtitleButton, rules.subtitle},   {m_bitStreamButton, rules.bitStream},
        {m_setButton, rules.settings},        {m_downloadButton, rules.download},
        {m_expendScreenButton, rules.expendScreen}};
    // Visibility is overwritten on each run, whereas an enabled state is touched only when asked
    // for and when the rule holds one. Play, full-screen, volume and time widgets are not in the
    // table and are left alone.
    for (const auto& [button, rule] : table) {
        button->setVisible(!rule.hidden);
        if (withEnabledStates && rule.enabled) button->setEnabled(*rule.enabled);
    }
}

// The order matters: applyRules reads the stored type, and castingOrigin needs the geometries that
// placeButtons has just set for the current width.
void PlayControlBar::prepareButtonsWithType(qint64 type) {
    m_videoType = type;
    placeButtons();
    applyRules(true);
    // geometry() also holds for hidden widgets, so a reference button that is not shown still
    // gives its place.
    const ControlBarLayout::References refs{m_downloadButton->geometry(), m_bitStreamButton->geometry(),
                                            m_volumeButton->geometry(), m_subtitleButton->geometry()};
    const QPointF origin =
        ControlBarLayout::castingOrigin(ControlBarLayout::typeOf(type), offlineDownloadAvailable(), refs,
                                        m_expendScreenButton->height());
    // Kept as a distance from the right edge so that later resizes need not work out the origin
    // again.
    m_castingRightOffset = width() - origin.x();
    m_castingTop = origin.y();
    m_expendScreenButton->move(origin.toPoint());
    m_currentTime->setText(QStringLiteral("00:00"));
    m_durationTime->setText(QStringLiteral("/00:00"));
}

void PlayControlBar::resizeEvent(QResizeEvent*) {
    placeButtons();
    // Passing true here would reset, on every resize, the enabled states set through the setters
    // below.
    applyRules(false);
}

void PlayControlBar::refreshPlayButton(bool playing) {
    m_isPlaying = playing;
    if (playing) {
        // The icon shows what a click will do, not the current state: pause while playing, play
        // otherwise.
        setImages(m_playButton, "pPause", "pPause_h", "pPause_p");
    } else {
        setImages(m_playButton, "pPlay", "pPlay_h", "pPlay_p");
    }
}

void PlayControlBar::refreshFullScreenButton(bool fullScreen) {
    if (fullScreen) {
        setImages(m_maximizeButton, "PlayerMinimizeNormal", "PlayerMinimizeHover", "PlayerMinimizePush");
    } else {
        setImages(m_maximizeButton, "PlayerMaximizeNormal", "PlayerMaximizeHover", "PlayerMaximizePush");
    }
}

QString PlayControlBar::timeFor(qint64 ms) const {
    return timeTextForMs(ms, m_isLongVideo ? TimeTextHours::Always : TimeTextHours::Never);
}

// The format follows the last duration set, so for a new video setDurationTime should come first.
// A text already shown changes format only at the next call here.
void PlayControlBar::setCurrentTime(qint64 ms) {
    m_currentTime->show();
    m_currentTime->setText(timeFor(ms));
}

void PlayControlBar::setDurationTime(qint64 ms) {
    m_durationTime->show();
    // Must be set before timeFor, which reads it: 3600000 ms turns the hours on for both labels,
    // 3599999 ms leaves them off.
    m_isLongVideo = ms >= 3600000;
    const QString text = timeFor(ms);
    // A null text leaves the label empty rather than showing a lone slash.
    m_durationTime->setText(text.isNull() ? QString() : QStringLiteral("/") + text);
}

void PlayControlBar::setBitStreamButtonTitle(const QString& title) {
    m_bitStreamButton->setTitle(title);
}

// These states last until prepareButtonsWithType runs a rule that carries an enabled value for the
// button.
void PlayControlBar::setNextSerieButtonState(bool enabled) { m_nextSerieButton->setEnabled(enabled); }
void PlayControlBar::setDownloadButtonState(bool enabled) { m_downloadButton->setEnabled(enabled); }
void PlayControlBar::setSeriesButtonState(bool enabled) { m_seriesButton->setEnabled(enabled); }
void PlayControlBar::setBitStreamButtonState(bool enabled) { m_bitStreamButton->setEnabled(enabled); }
void PlayControlBar::setSetButtonState(bool enabled) { m_setButton->setEnabled(enabled); }
void PlayControlBar::setExpendScreenButtonState(bool enabled) { m_expendScreenButton->setEnabled(enabled); }
// Holds only until the rules are next applied: a resize or a new type sets this button's
// visibility afresh.
void PlayControlBar::hideSeriesButton(bool hidden) { m_seriesButton->setVisible(!hidden); }

void PlayControlBar::handleSoundValue(qint64 step) {
    // m_soundVolume is not changed here; it follows when the model emits volumeChanged.
    m_volume->step(int(step));
}

void PlayControlBar::paintEvent(QPaintEvent* e) {
    QPainter painter(this);
    const QImage background = loadImage(QStringLiteral("PlayerControl_bg"));
    // Without the image nothing is painted and the child widgets still draw themselves; with it,
    // the image is stretched to the whole bar.
    if (background.isNull()) return;
    painter.drawImage(QRectF(rect()), background);
    Q_UNUSED(e);
}

void PlayControlBar::mousePressEvent(QMouseEvent*) {
    // Presses on the buttons stay with the buttons: this is the background.
    NotificationCenter::defaultCenter().post(QStringLiteral("CLICK_PLAY_CONTROL_WINDOW"));
}
