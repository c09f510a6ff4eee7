/*
 * Builds a frameless dialog of fixed size and turns its clicks into hook calls or recorded state.
 * loadWindow creates the widgets; windowDidLoad needs them in place, since it reads the stored
 * settings, gives the buttons their images and sets the first highlights. From then on the click
 * handlers move the highlights by hand, and refreshH265Btn redoes the coding row whenever the
 * stream's H.265 support is reported, which may happen before the widgets exist.
 */
#include "player/overlays/PlayerSetting.h"

#include "foundation/Extensions.h"
#include "platform/UserDefaults.h"
#include "ui/ColorTextButton.h"
#include "ui/NamedImageCache.h"

#include <QLabel>
#include <QPainter>

namespace {

constexpr int kWidth = 420, kHeight = 250;
// Scale choices in their row: normal, 16:9, 4:3, fill, and the scale each sets.
constexpr int kScaleOfChoice[4] = {0, 2, 1, 3};

// The dialog's picture gives it its shape.
class PlayerSettingView : public QWidget {
public:
    explicit PlayerSettingView(QWidget* parent = nullptr) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
        // Without this the transparent parts of the picture would show as an opaque rectangle
        // around it.
        setAttribute(Qt::WA_TranslucentBackground);
        resize(kWidth, kHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // Static, so the cache outlives the dialog and serves the next one opened too.
        static NamedImageCache images;
        QPainter painter(this);
        const QImage& background = images.image(QStringLiteral("PlayerSettingWindow"));
        if (!background.isNull()) {
            painter.drawImage(QPointF(0, 0), background);
        } else {
            painter.fillRect(rect(), QColor(38, 38, 38));
        }
    }
};

QLabel* rowLabel(QWidget* parent, const QString& text, int x, int y, int width = 90) {
    auto* label = new QLabel(text, parent);
    QFont font;
    font.setPixelSize(13);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("QLabel { color: #d0d0d0; background: transparent; }"));
    label->setGeometry(x, y, width, 20);
    return label;
}

// The words beside a choice are a separate label, so the button's own title is emptied and its
// state shows by image alone.
void setChoiceImages(ColorTextButton* button, const QString& normal, const QString& hover, const QString& selected) {
    button->setTitle(QString());
    button->setNormalImageName(normal);
    button->setHoverImageName(hover);
    button->setSelectImageName(selected);
}

}  // namespace

PlayerSetting::PlayerSetting(UserDefaults* defaults, Hooks hooks, QObject* parent)
    : DialogWindowController(parent), m_defaults(defaults), m_hooks(std::move(hooks)) {}

// The inverse of kScaleOfChoice: a stored 2 gives choice 1 (16:9), and kScaleOfChoice[1] is 2
// again. Keep the two in step. Scale 3 and values outside 0 to 3 both end at choice 3, so the
// result is a valid index into m_scale.
int PlayerSetting::scaleChoiceFor(int videoScale) {
    switch (videoScale) {
    case 0: return 0;
    case 2: return 1;
    case 1: return 2;
    default: return 3;
    }
}

// Makes a 16-pixel button and the label to its right. The button sits 2 lower than the 20-pixel
// label so that their middles meet: for (120, 60) the button starts at (120, 62), the label at
// (142, 60), and both are centred on y = 70. Only the button reacts to a click.
ColorTextButton* PlayerSetting::makeChoice(QWidget* parent, const QString& label, int x, int y,
                                           std::function<void()> action) {
    auto* button = new ColorTextButton(parent);
    button->setGeometry(x, y + 2, 16, 16);
    connect(button, &ColorTextButton::clicked, this, std::move(action));
    rowLabel(parent, label, x + 22, y, 70);
    return button;
}

QWidget* PlayerSetting::loadWindow() {
    auto* window = new PlayerSettingView();
    window->setWindowTitle(QStringLiteral("播放设置"));
    auto* title = rowLabel(window, QStringLiteral("播放设置"), 20, 14, 120);
    title->setStyleSheet(QStringLiteral("QLabel { color: #ffffff; background: transparent; }"));
    m_close = new ColorTextButton(window);
    m_close->setGeometry(kWidth - 30, 14, 16, 16);
    connect(m_close, &ColorTextButton::clicked, this, &PlayerSetting::closeButtonClicked);

    rowLabel(window, QStringLiteral("跳过片头片尾"), 20, 60);
    m_skip[0] = makeChoice(window, QStringLiteral("是"), 120, 60, [this] { skipOverHeadBtnClicked(0); });
    m_skip[1] = makeChoice(window, QStringLiteral("否"), 200, 60, [this] { skipOverHeadBtnClicked(1); });
    rowLabel(window, QStringLiteral("画面比例"), 20, 110);
    const QString scales[4] = {QStringLiteral("原始"), QStringLiteral("16:9"), QStringLiteral("4:3"),
                               QStringLiteral("铺满")};
    // Choices are 72 apart but a label reaches 92 from its choice's left edge, so it runs under
    // the next button. Creating them left to right keeps each button above the label before it.
    // The index is captured by value because the action runs after the loop.
    for (int i = 0; i < 4; ++i) {
        m_scale[i] = makeChoice(window, scales[i], 120 + i * 72, 110, [this, i] { screenSizeBtnClicked(i); });
    }
    rowLabel(window, QStringLiteral("视频编码"), 20, 160);
    m_coding[0] = makeChoice(window, QStringLiteral("H.264"), 120, 160, [this] { codingBtnClicked(0); });
    m_coding[1] = makeChoice(window, QStringLiteral("H.265"), 200, 160, [this] { codingBtnClicked(1); });
    m_exclamation = new QLabel(window);
    m_exclamation->setGeometry(120, 196, 16, 16);
    m_warning = rowLabel(window, QStringLiteral("您的电脑配置较低，播放H.265可能不流畅"), 142, 194, 260);
    return window;
}

void PlayerSetting::windowDidLoad() {
    // contains() tells an absent key from a stored "no": without the key, or without defaults,
    // skipping counts as on.
    m_isSkipTitleTrailer =
        m_defaults && m_defaults->contains(QStringLiteral("ISSKIPTITLETRAILER"))
            ? m_defaults->boolForKey(QStringLiteral("ISSKIPTITLETRAILER"))
            : true;
    m_videoScale = m_defaults ? int(m_defaults->integerForKey(QStringLiteral("VIDEOSCALE"))) : 0;
    // A missing hook counts as a weaker processor, so choosing H.265 then shows the warning.
    m_powerThanI7 = m_hooks.powerThanI7 && m_hooks.powerThanI7();
    m_warning->hide();
    m_exclamation->hide();
    // initSettingUI
    setChoiceImages(m_close, QStringLiteral("close"), QStringLiteral("close_h"), QStringLiteral("close_c"));
    // The H.265 button is left out because refreshH265Btn, called at the end, picks its images by
    // stream support.
    for (ColorTextButton* b : {m_skip[0].data(), m_skip[1].data(), m_scale[0].data(), m_scale[1].data(),
                               m_scale[2].data(), m_scale[3].data(), m_coding[0].data()}) {
        setChoiceImages(b, QStringLiteral("off"), QStringLiteral("off"), QStringLiteral("on"));
    }
    m_skip[m_isSkipTitleTrailer ? 0 : 1]->setHeightLight(true);
    m_scale[scaleChoiceFor(m_videoScale)]->setHeightLight(true);
    m_exclamation->setPixmap(QPixmap::fromImage(loadImage(QStringLiteral("exclamation"))));
    refreshH265Btn();
}

// Zero means no H.265 stream; other values count as support. The value is kept even while no
// window exists, and windowDidLoad applies it later.
void PlayerSetting::movieSupportH265(int bitStream) {
    m_supportH265 = bitStream;
    refreshH265Btn();
}

void PlayerSetting::refreshH265Btn() {
    // The pointer is null before loadWindow has run and again once the widget is destroyed.
    if (!m_coding[1]) return;
    if (m_supportH265 != 0) {
        m_h265Image = QStringLiteral("off");
        setChoiceImages(m_coding[1], m_h265Image, m_h265Image, QStringLiteral("on"));
    } else {
        m_h265Image = QStringLiteral("PlayerWindowRadioInvalid");
        // The selected image is the invalid one too, so even a highlighted button looks
        // unavailable.
        setChoiceImages(m_coding[1], m_h265Image, m_h265Image, m_h265Image);
    }
    // Never clears a highlight.
    if (m_h265Selected && m_supportH265 != 0) {
        m_coding[1]->setHeightLight(true);
    } else {
        m_coding[0]->setHeightLight(true);
    }
}

// `choice` must be 0 or 1, as 1 - choice indexes the other button. m_isSkipTitleTrailer keeps the
// value read at load; the new one goes out through the hook alone.
void PlayerSetting::skipOverHeadBtnClicked(int choice) {
    m_skip[choice]->setHeightLight(true);
    m_skip[1 - choice]->setHeightLight(false);
    if (m_hooks.setSkipTitleTrailer) m_hooks.setSkipTitleTrailer(choice == 0);
}

void PlayerSetting::screenSizeBtnClicked(int choice) {
    for (int i = 0; i < 4; ++i) m_scale[i]->setHeightLight(i == choice);
    // The hook gets the scale, not the row position: a click on 4:3, choice 2, sends 1.
    if (m_hooks.setPlayerScale) m_hooks.setPlayerScale(kScaleOfChoice[choice]);
}

void PlayerSetting::codingBtnClicked(int choice) {
    m_coding[choice]->setHeightLight(true);
    if (choice == 0) {
        m_coding[1]->setHeightLight(false);
        m_h265Selected = false;
        return;
    }
    // Without an H.265 stream the choice isn't recorded and H.264 keeps its highlight.
    if (m_supportH265 == 0) return;
    m_coding[0]->setHeightLight(false);
    if (!m_powerThanI7) {
        m_warning->show();
        m_exclamation->show();
    }
    m_h265Selected = true;
}
