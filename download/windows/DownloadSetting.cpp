/*
 * Builds and runs the download settings window, four rows of radio buttons painted over a
 * captioned background. The constructor makes the controls, and a queued applyStoredSettings()
 * then highlights the buttons that match the settings in memory. Display and clicks both go
 * through choose(): its last argument decides whether the highlight is merely shown or also
 * written to memory, saved in the user defaults and announced. The highlight is the sole record of
 * a choice, so groupValue() reads the value back from the buttons, and list order has to match the
 * stored values.
 */
#include "download/windows/DownloadFonts.h"
#include "download/windows/DownloadSetting.h"

#include "foundation/AppGlobals.h"
#include "foundation/Extensions.h"
#include "foundation/UserInfo.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "ui/ColorTextButton.h"
#include "ui/Geometry.h"
#include "ui/ModalWindow.h"

#include <QLabel>
#include <QPainter>
#include <QTimer>

// Indexed in step with the titles in build(): position 0 is 1080p and stores 5, position 4 stores
// 96. Reordering one without the other would store the wrong definition.
const int DownloadSetting::kBitStreams[5] = {5, 4, 2, 1, 96};

namespace {

const QString kBitStreamKey = QStringLiteral("downloadBitStream");
const QString kConcurrenceKey = QStringLiteral("concurrenceDownloadNum");
const QString kAutoKey = QStringLiteral("autoDownload");
const QString kNotifyKey = QStringLiteral("downloadNotify");

QColor grey(double level) { return QColor::fromRgbF(level, level, level); }


// The window's background picture stands behind the controls.
class SettingBackground : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Row i has its top at 52 + i * 44, giving 52, 96, 140 and 184, the same rows build() uses for
    // the buttons. Captions are right-aligned to x = 114, ten pixels before the first control at
    // 124. They are drawn even when the picture fails to load.
    void paintEvent(QPaintEvent*) override {
        static const QImage bk = loadImage(QStringLiteral("downloadSettingBk"));
        QPainter p(this);
        if (!bk.isNull()) p.drawImage(rect(), bk);
        p.setPen(grey(0.4));
        p.setFont(pixelFont(13));
        const QStringList captions = {QStringLiteral("离线清晰度:"), QStringLiteral("同时离线数:"),
                                      QStringLiteral("自动开始:"), QStringLiteral("完成提示:")};
        for (int i = 0; i < captions.size(); ++i)
            p.drawText(QRect(24, 52 + i * 44, 90, 24), Qt::AlignRight | Qt::AlignVCenter, captions[i]);
    }
};

}  // namespace

DownloadSetting::DownloadSetting(DownloadWindowServices services, QObject* parent)
    : QObject(parent), m_services(std::move(services)) {
    build();
}

// Defined here, where ModalWindow is a complete type; the header just forward-declares it, and
// unique_ptr needs the full type to delete it.
DownloadSetting::~DownloadSetting() = default;

void DownloadSetting::build() {
    m_window = std::make_unique<ModalWindow>(QRect(0, 0, 468, 238));
    m_window->setUsewindowShadowBk(true);
    m_window->setTitle(QStringLiteral("离线设置"));
    m_window->setTitleTextColor(grey(0.4));
    m_window->resizeFrame(QSize(468, 238));
    QWidget* content = m_window->contentView();
    auto* bk = new SettingBackground(content);
    bk->setGeometry(content->rect());
    // Keeps the background under its siblings, so it can't cover the controls.
    bk->lower();

    const QStringList bitTitles = {QStringLiteral("1080p"), QStringLiteral("超清720p"), QStringLiteral("高清"),
                                   QStringLiteral("流畅"), QStringLiteral("极速")};
    // The membership badge sits right after 1080p, at its picture's own size.
    const QPixmap badge = QPixmap::fromImage(loadImage(QStringLiteral("vip")));
    int x = 124;
    for (const QString& t : bitTitles) {
        auto* b = new ColorTextButton(t, content);
        b->setFont(pixelFont(12));
        b->setNormalColor(grey(0.2));
        b->setHoverColor(grey(0.2));
        b->setPushColor(QColor(67, 176, 0));
        // Wide enough for the text plus 8 pixels, with 44 as the least, so short titles still give
        // a usable click area.
        const int w = std::max(44, b->sizeHint().width() + 8);
        b->setGeometry(x, 52, w, 24);
        // The first button also leaves room for the badge. The badge starts 2 pixels after the
        // button's edge, because right() is x + width - 1, so the extra 10 leaves 8 pixels before
        // the next title.
        x += w + (t == QLatin1String("1080p") ? badge.width() + 10 : 6);
        connect(b, &ColorTextButton::clicked, this, [this, b] { downloadBitStreamClicked(b); });
        m_bitStream << b;
    }
    m_vipIcon = new QLabel(content);
    m_vipIcon->setPixmap(badge);
    const QRect first = m_bitStream[0]->geometry();
    m_vipIcon->setGeometry(first.right() + 3, first.center().y() - badge.height() / 2, badge.width(), badge.height());

    for (int i = 1; i <= 5; ++i) {
        auto* b = new ColorTextButton(QString::number(i), content);
        b->setFont(pixelFont(14));
        b->setNormalColor(grey(0.4));
        b->setHoverColor(grey(0.4));
        b->setPushColor(Qt::white);
        b->setNormalImageName(QStringLiteral("downloadconcurrenceNormal"));
        b->setHoverImageName(QStringLiteral("downloadconcurrenceHover"));
        b->setSelectImageName(QStringLiteral("downloadconcurrenceSelected"));
        b->setGeometry(124 + (i - 1) * 48, 96, 40, 24);
        connect(b, &ColorTextButton::clicked, this, [this, b] { downloadConcurrenceClicked(b); });
        m_concurrence << b;
    }
    // Makes one on/off row: "on" at x = 124 and "off" at 210, each with its label 26 pixels
    // further right. The lambda copies b and handler because both locals are gone by the time a
    // click arrives.
    const auto makePair = [&](int y, QList<ColorTextButton*>& group, void (DownloadSetting::*handler)(ColorTextButton*)) {
        for (int i = 0; i < 2; ++i) {
            auto* b = new ColorTextButton(QString(), content);
            b->setNormalImageName(QStringLiteral("off"));
            b->setHoverImageName(QStringLiteral("off"));
            b->setSelectImageName(QStringLiteral("on"));
            b->setGeometry(124 + i * 86, y + 2, 20, 20);
            connect(b, &ColorTextButton::clicked, this, [this, b, handler] { (this->*handler)(b); });
            auto* label = new QLabel(i == 0 ? QStringLiteral("开") : QStringLiteral("关"), content);
            label->setFont(pixelFont(12));
            label->setStyleSheet(QStringLiteral("color: #666666;"));
            label->setGeometry(124 + i * 86 + 26, y, 30, 24);
            group << b;
        }
    };
    makePair(140, m_auto, &DownloadSetting::autoDownloadClicked);
    makePair(184, m_notify, &DownloadSetting::downloadNotifyClicked);
    // A first highlight for the restart row until the queued call sets all four groups.
    m_auto[0]->setHeightLight(true);
    // Applied once the window's run is under way, like the later call.
    QTimer::singleShot(0, this, [this] { applyStoredSettings(); });
}

// Passes clicked = false throughout, so showing settings writes and posts nothing. Without
// settings the choices are 720p, three downloads, and both switches on.
void DownloadSetting::setDownloadSetting(const std::optional<QVariantMap>& settings) {
    if (!settings) {
        choose(m_bitStream, m_bitStream[1], kBitStreamKey, false);
        choose(m_concurrence, m_concurrence[2], kConcurrenceKey, false);
        choose(m_notify, m_notify[0], kNotifyKey, false);
        choose(m_auto, m_auto[0], kAutoKey, false);
        return;
    }
    const int bit = settings->value(kBitStreamKey).toInt();
    // An unknown or absent value stays at index 1, which is 720p; a stored 96 gives index 4.
    int bitIndex = 1;
    for (int i = 0; i < 5; ++i)
        if (kBitStreams[i] == bit) bitIndex = i;
    const int concurrence = settings->value(kConcurrenceKey).toInt();
    choose(m_bitStream, m_bitStream[bitIndex], kBitStreamKey, false);
    // A count from 1 to 5 maps to index count - 1; anything else, including 0 for a missing key,
    // falls back to index 2, three downloads.
    choose(m_concurrence, m_concurrence[concurrence >= 1 && concurrence <= 5 ? concurrence - 1 : 2], kConcurrenceKey,
           false);
    // Index 0 is "on". A key missing from a non-empty dictionary reads as off, unlike the defaults
    // above.
    choose(m_notify, m_notify[DownloadValues::flag(settings->value(kNotifyKey)) ? 0 : 1], kNotifyKey, false);
    choose(m_auto, m_auto[DownloadValues::flag(settings->value(kAutoKey)) ? 0 : 1], kAutoKey, false);
}

void DownloadSetting::applyStoredSettings() {
    const QVariantMap settings = downloadSettings();
    // An empty dictionary counts as no settings, so the defaults are shown.
    setDownloadSetting(settings.isEmpty() ? std::nullopt : std::optional<QVariantMap>(settings));
}

qint64 DownloadSetting::showSettingWindow() {
    // Queued before the blocking call below, so it runs from the modal event loop; a plain call
    // after showWindow() would come when the window has closed.
    QTimer::singleShot(0, this, [this] { applyStoredSettings(); });
    return m_window->showWindow();
}

// Turns the highlight back into the value to store. With nothing highlighted it yields the same
// defaults as setDownloadSetting(): 4, 3 or true.
QVariant DownloadSetting::groupValue(const QList<ColorTextButton*>& group, const QString& key) const {
    if (key == kBitStreamKey) {
        for (int i = 0; i < group.size(); ++i)
            if (group[i]->heightLight()) return kBitStreams[i];
        return 4;
    }
    if (key == kConcurrenceKey) {
        for (int i = 0; i < group.size(); ++i)
            if (group[i]->heightLight()) return i + 1;
        return 3;
    }
    return !group[1]->heightLight();
}

void DownloadSetting::choose(const QList<ColorTextButton*>& group, ColorTextButton* button, const QString& key,
                             bool clicked) {
    // Must come before groupValue(), which reads this highlight. Exactly the given button ends up
    // lit.
    for (ColorTextButton* b : group) b->setHeightLight(b == button);
    if (!clicked) return;
    // Starts from the whole current dictionary, so the other keys survive. Memory and the user
    // defaults are updated before the post, so observers that read the settings find the new
    // value.
    QVariantMap settings = downloadSettings();
    settings.insert(key, groupValue(group, key));
    setDownloadSettings(settings);
    UserDefaults::standard().setObject(settings, QStringLiteral("downloadSetting"));
    NotificationCenter::defaultCenter().post(kDownloadSettingChanged);
}

void DownloadSetting::downloadBitStreamClicked(ColorTextButton* button) {
    const auto user = currentUser();
    const bool member = user && user->isMember();
    const bool active = user && user->vipStatus().value_or(QString()) == QLatin1String("1");
    // 1080p needs a membership, a VIP status of "1" or the upgrade flag. A button already lit
    // passes, so clicking the current choice brings up no purchase.
    if (button == m_bitStream[0] && !button->heightLight() && !member && !active && !isUpgradedFromPre420.load()) {
        // Ends this window's modal run before the purchase window opens. Returning without
        // choose() leaves the stored definition as it was.
        m_window->closeWindow(ModalWindow::kStopResponse);
        if (m_services.showBuyVIPWindow) m_services.showBuyVIPWindow(QStringLiteral("1080"), 3);
        return;
    }
    // The allowance is used up by the first accepted click on any definition, not just 1080p.
    isUpgradedFromPre420.store(false);
    choose(m_bitStream, button, kBitStreamKey, true);
}

void DownloadSetting::downloadConcurrenceClicked(ColorTextButton* b) { choose(m_concurrence, b, kConcurrenceKey, true); }
void DownloadSetting::autoDownloadClicked(ColorTextButton* b) { choose(m_auto, b, kAutoKey, true); }
void DownloadSetting::downloadNotifyClicked(ColorTextButton* b) { choose(m_notify, b, kNotifyKey, true); }
