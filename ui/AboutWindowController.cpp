/*
 * Builds the about box in two steps: loadWindow() creates the widgets at fixed positions, then
 * windowDidLoad() gives them texts, images and connections, so it needs those widgets to exist.
 * The component versions come from two replaceable functions shared by the whole process, guarded
 * by one mutex and read while the window loads. moreInfo() switches between the short window and
 * one lengthened by the version panel, with m_isShow holding the state.
 */
#include "ui/AboutWindowController.h"

#include "ui/DialogLabels.h"
#include "ui/DialogTheme.h"
#include "foundation/Extensions.h"
#include "foundation/KWIdentifier.h"
#include "engines/krelsdk/KrelPlayer.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <mutex>

namespace {

// One mutex guards both stored sources. As function-local statics they are built at first use, so
// a source can be registered even while other static objects are being constructed.
std::mutex& sourceMutex() {
    static std::mutex m;
    return m;
}
AboutWindowController::VersionSource& engineSource() {
    static AboutWindowController::VersionSource s;
    return s;
}
AboutWindowController::VersionSource& downloadModuleSource() {
    static AboutWindowController::VersionSource s;
    return s;
}

// The source is copied under the lock but called after its release: a source that itself registers
// another one would otherwise lock the same non-recursive mutex twice.
QString engineVersionText() {
    AboutWindowController::VersionSource source;
    {
        std::lock_guard lock(sourceMutex());
        source = engineSource();
    }
    return source ? source() : KrelPlayer::krelPlayerVersion();
}

// Works as engineVersionText() does, but an unset source gives an empty string, which
// windowDidLoad() takes as nothing to show.
QString downloadModuleVersionText() {
    AboutWindowController::VersionSource source;
    {
        std::lock_guard lock(sourceMutex());
        source = downloadModuleSource();
    }
    return source ? source() : QString();
}

using DialogLabels::makeLabel;

QFont pixelFont(int size, bool bold = false) { return DialogLabels::pixelFont(size, bold); }

// Changes only the text colour in a copy of the label's palette. Null is skipped because
// applyTheme() passes QPointer contents, which become null once a label is deleted.
void setLabelColor(QLabel* label, const QColor& color) {
    if (!label) return;
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

}  // namespace

// --- AboutContentView ---------------------------------------------------------------

AboutContentView::AboutContentView(QWidget* parent) : QWidget(parent) {}

// The clip follows the whole widget while the fill covers only the exposed part, so a partial
// repaint keeps the same corners. Outside the clip nothing is painted, which needs
// WA_TranslucentBackground from loadWindow() to look rounded.
void AboutContentView::paintEvent(QPaintEvent* e) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 5, 5);
    painter.setClipPath(clip);
    painter.fillRect(e->rect(), QColor::fromRgbF(248 / 255.0, 248 / 255.0, 248 / 255.0, 1));
    painter.restore();
}

// --- VersionView --------------------------------------------------------------------

VersionView::VersionView(QWidget* parent) : QWidget(parent) {}

// The image is requested again at each paint, and a null one leaves the panel without a
// background. It keeps its own size and rests on the lower edge: in a panel 70 high, an image 80
// high starts at y -10.
void VersionView::paintEvent(QPaintEvent*) {
    m_bkImage = loadImage(QStringLiteral("bj"));
    if (m_bkImage.isNull()) return;
    QPainter painter(this);
    const QSizeF size = m_bkImage.deviceIndependentSize();
    // Its origin at the view's origin (lower-left corner).
    painter.drawImage(QRectF(QPointF(0, height() - size.height()), size), m_bkImage);
}

// --- AboutWindowController ----------------------------------------------------------

AboutWindowController::AboutWindowController(QObject* parent) : DialogWindowController(parent) {}

AboutWindowController::~AboutWindowController() = default;

void AboutWindowController::setEngineVersionSource(VersionSource source) {
    std::lock_guard lock(sourceMutex());
    engineSource() = std::move(source);
}

void AboutWindowController::setDownloadModuleVersionSource(VersionSource source) {
    std::lock_guard lock(sourceMutex());
    downloadModuleSource() = std::move(source);
}

QWidget* AboutWindowController::loadWindow() {
    auto* w = new AboutContentView();
    w->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    w->setAttribute(Qt::WA_TranslucentBackground);
    w->setWindowTitle(QStringLiteral("关于沃澜星"));
    w->resize(kWidth, kHeight);

    const QColor dark(51, 51, 51);
    const QColor mid(102, 102, 102);

    m_closeBtn = new ColorTextButton(w);
    m_closeBtn->setGeometry(kWidth - 26, 10, 16, 16);

    m_appLogo = new QLabel(w);
    m_appLogo->setGeometry((kWidth - 64) / 2, 30, 64, 64);
    m_appLogo->setAlignment(Qt::AlignCenter);
    m_appLogo->setPixmap(QPixmap::fromImage(loadImage(QStringLiteral("aboutLogo"))));

    m_appName = makeLabel(w, QRect(0, 104, kWidth, 26), QStringLiteral("沃澜星"), pixelFont(18, true), dark,
                          Qt::AlignCenter);
    m_appVersion = makeLabel(w, QRect(0, 132, kWidth, 20), QString(), pixelFont(13), mid, Qt::AlignCenter);
    m_appCopyRight = makeLabel(w, QRect(0, 160, kWidth, 36),
                               QStringLiteral("版权所有 © 沃澜星\n保留所有权利"), pixelFont(11), mid, Qt::AlignCenter);

    m_moreInfo = new ColorTextButton(w);
    m_moreInfo->setGeometry((kWidth - 24) / 2, 206, 24, 16);

    m_dllVersionView = new VersionView(w);
    // The panel spans y 234 to 304. It overlaps the short window by 6, and leaves 6 free below
    // once moreInfo() has made the window 310 high.
    m_dllVersionView->setGeometry(0, kHeight - 6, kWidth, kPanelHeight);
    const int captionX = 60;
    const int valueX = 140;
    // The labels are passed by reference so that the lambda fills the members. Rows have fixed
    // places, so a hidden row leaves a gap; the last one, at y 46 and 18 high, ends at 64 within
    // the panel's 70.
    auto row = [&](int y, const QString& caption, QPointer<QLabel>& captionLabel, QPointer<QLabel>& value) {
        captionLabel = makeLabel(m_dllVersionView, QRect(captionX, y, valueX - captionX, 18), caption, pixelFont(12), mid);
        value = makeLabel(m_dllVersionView, QRect(valueX, y, kWidth - valueX - 20, 18), QString(), pixelFont(12), dark);
    };
    row(6, QStringLiteral("播放内核："), m_krel, m_krelVersion);
    row(26, QStringLiteral("CDN组件："), m_veld, m_veldVersion);
    row(46, QStringLiteral("下载组件："), m_vexo, m_vexoVersion);
    // Shown only when there is a version to show.
    for (QLabel* l : {m_veld.data(), m_veldVersion.data(), m_vexo.data(), m_vexoVersion.data()}) l->hide();
    return w;
}

void AboutWindowController::windowDidLoad() {
    m_closeBtn->setTitle(QString());
    m_closeBtn->setNormalImageName(QStringLiteral("close"));
    m_closeBtn->setHoverImageName(QStringLiteral("close_h"));
    m_closeBtn->setSelectImageName(QStringLiteral("close_c"));
    connect(m_closeBtn, &ColorTextButton::clicked, this, &AboutWindowController::closeWindow);

    m_appVersion->setText(KWIdentifier().kwVersion());

    m_moreInfo->setTitle(QString());
    m_moreInfo->setNormalImageName(QStringLiteral("more_down"));
    m_moreInfo->setHoverImageName(QStringLiteral("more_down_hover"));
    connect(m_moreInfo, &ColorTextButton::clicked, this, &AboutWindowController::moreInfo);

    // Matches m_isShow, which starts false; left visible, the panel's top 6 would show in the
    // short window.
    m_dllVersionView->hide();

    // "2.1\n3.4" gives two parts, one for each of the first two rows. An empty text still gives
    // one empty part, and a trailing line feed gives three, which leaves the CDN row hidden.
    const QStringList parts = engineVersionText().split(QLatin1Char('\n'));
    if (!parts.isEmpty()) m_krelVersion->setText(parts.first());
    if (parts.size() == 2 && parts.at(1) != QLatin1String("0.0.0.0")) {
        m_veldVersion->setText(parts.at(1));
        m_veld->show();
        m_veldVersion->show();
    }

    const QString vexo = downloadModuleVersionText();
    if (!vexo.isEmpty()) {
        m_vexo->show();
        m_vexoVersion->setText(vexo);
        m_vexoVersion->show();
    }
}

void AboutWindowController::moreInfo() {
    QWidget* w = window();
    QRect frame = w->geometry();
    // The top edge stays; the window grows or shrinks at the bottom.
    if (!m_isShow) {
        m_isShow = true;
        m_dllVersionView->show();
        // The height goes from 240 to 310 here and back in the other branch, so m_isShow must stay
        // in step with the real height.
        frame.setHeight(frame.height() + kPanelHeight);
        m_moreInfo->setNormalImageName(QStringLiteral("more_up"));
        m_moreInfo->setHoverImageName(QStringLiteral("more_up_hover"));
        m_moreInfo->setSelectImageName(QStringLiteral("more_up_hover"));
    } else {
        m_isShow = false;
        m_dllVersionView->hide();
        frame.setHeight(frame.height() - kPanelHeight);
        m_moreInfo->setNormalImageName(QStringLiteral("more_down"));
        m_moreInfo->setHoverImageName(QStringLiteral("more_down_hover"));
        m_moreInfo->setSelectImageName(QStringLiteral("more_down_hover"));
    }
    w->setGeometry(frame);
    w->update();
}

void AboutWindowController::closeWindow() { closeDialog(); }

void AboutWindowController::applyTheme(ThemeManager& theme) {
    QWidget* w = window();
    Q_UNUSED(w);
    // The fallbacks equal the colours set in loadWindow(), so a theme without these entries keeps
    // the original look.
    setLabelColor(m_appName, DialogTheme::color(theme, QStringLiteral("AboutTitle"), QColor(51, 51, 51)));
    setLabelColor(m_appVersion, DialogTheme::color(theme, QStringLiteral("AboutText"), QColor(102, 102, 102)));
    setLabelColor(m_appCopyRight, DialogTheme::color(theme, QStringLiteral("AboutText"), QColor(102, 102, 102)));
    for (QLabel* l : {m_krel.data(), m_veld.data(), m_vexo.data()}) {
        setLabelColor(l, DialogTheme::color(theme, QStringLiteral("AboutText"), QColor(102, 102, 102)));
    }
    for (QLabel* l : {m_krelVersion.data(), m_veldVersion.data(), m_vexoVersion.data()}) {
        setLabelColor(l, DialogTheme::color(theme, QStringLiteral("AboutTitle"), QColor(51, 51, 51)));
    }
}
