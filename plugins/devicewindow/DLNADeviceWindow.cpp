/*
 * Lets the user pick a television or renderer to cast to. The controller wraps one window: it
 * passes the device list in, shows the window and reads the choice back afterwards.
 * setDeviceList() leads to rebuildRows(), which makes one button per device, and a click on a
 * button runs choose(), which records the choice, closes the window and announces it. The window
 * doesn't search by itself; its search button only posts a request, and results come in through
 * setDeviceList().
 */
#include "plugins/devicewindow/DLNADeviceWindow.h"

#include "foundation/CastDeviceNames.h"
#include "ui/ColorTextButton.h"
#include "ui/KView.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QString kSelectKey = QStringLiteral("SELECTDLNADEVICE");
constexpr int kMargin = 20;
constexpr int kTop = 36 + 12;

QFont pixelFont(int size) {
    QFont font;
    font.setPixelSize(size);
    return font;
}

QColor themed(const DLNADeviceWindowHost& theme, const char* key, const QColor& fallback) {
    return theme.themeColor(QString::fromLatin1(key), fallback);
}

void setTextColor(QLabel* label, const QColor& color) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

}  // namespace

// The host is kept by reference under both names, so it must outlive the window.
DLNADeviceWindow::DLNADeviceWindow(DLNADeviceWindowHost& host, QWidget* parent)
    : ModalWindow(QRect(0, 0, kWidth, kHeight), parent), m_theme(host), m_host(host) {
    const DLNADeviceWindowHost& theme = host;
    // The window must survive its closing, because the controller still reads selected()
    // afterwards and deletes it in its own destructor.
    setAttribute(Qt::WA_DeleteOnClose, false);
    const QColor background = themed(theme, "DownloadBk", QColor(0x1E, 0x1E, 0x1E));
    const QColor text = themed(theme, "DownloadItemTextNormal", QColor(0xBB, 0xBB, 0xBB));
    const QColor strong = themed(theme, "DownloadItemTextHover", Qt::white);
    setTitle(QStringLiteral("电视投屏"), 1);
    setTitleTextColor(strong);
    setTitleBarBackgroundColor(background);

    // The title is drawn over the content's own fill, which is near-white
    // unless the theme's is given.
    QWidget* content = contentView();
    if (auto* rounded = qobject_cast<KView*>(content)) rounded->setBackgroundColor(background);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, background);
    content->setPalette(palette);
    content->setAutoFillBackground(true);

    m_heading = new QLabel(QStringLiteral("选择要投屏的设备（电视与电脑需在同一网络）"), content);
    m_heading->setFont(pixelFont(13));
    setTextColor(m_heading, text);
    m_heading->setGeometry(kMargin, kTop, kWidth - 2 * kMargin, 20);

    m_scroll = new QScrollArea(content);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Four rows fit without scrolling: 4 * 44 = 176 pixels, from y = 76 to 252, which leaves the
    // status line at 286 free.
    m_scroll->setGeometry(kMargin, kTop + 28, kWidth - 2 * kMargin, kRowHeight * 4);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_list = new QWidget;
    m_list->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(m_list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The stretch stays last in the layout and takes the spare height, so a short list sits at the
    // top instead of spreading out.
    layout->addStretch(1);
    m_scroll->setWidget(m_list);

    m_status = new QLabel(content);
    m_status->setFont(pixelFont(12));
    setTextColor(m_status, text);
    m_status->setGeometry(kMargin, kHeight - 44, 220, 28);

    m_searchButton = new ColorTextButton(QStringLiteral("重新搜索"), content);
    m_searchButton->setFont(pixelFont(13));
    m_searchButton->setNormalColor(strong);
    m_searchButton->setHoverColor(strong);
    m_searchButton->setNormalBackgroundColor(themed(theme, "DownloadComplete", QColor(0x3F, 0xB9, 0x50)));
    m_searchButton->setHoverBackgroundColor(themed(theme, "DownloadComplete", QColor(0x3F, 0xB9, 0x50)).lighter(115));
    m_searchButton->setGeometry(kWidth - kMargin - 96, kHeight - 46, 96, 30);
    QObject::connect(m_searchButton, &ColorTextButton::clicked, this, [this] {
        m_host.postNotification(QStringLiteral("SEARCH_DLNA_DEVICE"), {});
    });
    rebuildRows();
}

QString DLNADeviceWindow::statusText() const { return m_status->text(); }

// A changed selection alone is enough to redraw: after resetSelection() the same list comes
// through here and loses its highlighted row. With no rows on show the list is always rebuilt.
void DLNADeviceWindow::setDeviceList(const QVariantList& devices) {
    // The search's end sends the list again, mostly unchanged: the rows stay
    // (and the one under the pointer keeps its hover) unless what they show changed.
    if (devices == m_devices && m_selected == m_shownSelection && !m_rows.isEmpty()) return;
    m_devices = devices;
    rebuildRows();
}

// Throws away the buttons and makes them anew from m_devices and m_selected. Each button holds its
// index, so the rows, the labels and m_devices must stay in the same order and number.
void DLNADeviceWindow::rebuildRows() {
    for (ColorTextButton* row : m_rows) delete row;
    m_rows.clear();
    // Noted so that setDeviceList() can tell later that the highlight is out of date; choose()
    // changes m_selected without redrawing the rows.
    m_shownSelection = m_selected;
    auto* layout = static_cast<QVBoxLayout*>(m_list->layout());
    const QStringList labels = CastDeviceNames::labels(m_devices);
    const QColor text = themed(m_theme, "DownloadItemTextNormal", QColor(0xBB, 0xBB, 0xBB));
    const QColor hoverText = themed(m_theme, "DownloadItemTextHover", Qt::white);
    const QColor hover = themed(m_theme, "DownloadItemHover", QColor(0x33, 0x33, 0x33));
    const QColor chosen = themed(m_theme, "DownloadComplete", QColor(0x3F, 0xB9, 0x50));
    for (int i = 0; i < labels.size(); ++i) {
        const QVariantMap entry = m_devices[i].toMap();
        // The service's own televisions take online videos; any renderer takes local files.
        const bool television = !entry.value(QStringLiteral("deviceUDN")).toString().isEmpty();
        auto* row = new ColorTextButton(labels[i] + (television ? QStringLiteral("  · 电视") : QStringLiteral("  · DLNA")));
        row->setFont(pixelFont(14));
        row->setFixedHeight(kRowHeight);
        row->setTextLeftPadding(12);
        // Both ids must agree, while the name plays no part. The empty test matters for a device
        // without either id: two missing values compare equal, so it would otherwise be
        // highlighted when nothing is selected.
        const bool isSelected = !m_selected.isEmpty() && m_selected.value(QStringLiteral("deviceUDN")) == entry.value(QStringLiteral("deviceUDN")) &&
                                m_selected.value(QStringLiteral("deviceUUID")) == entry.value(QStringLiteral("deviceUUID"));
        row->setNormalColor(isSelected ? chosen : text);
        row->setHoverColor(isSelected ? chosen : hoverText);
        row->setHoverBackgroundColor(hover);
        QObject::connect(row, &ColorTextButton::clicked, this, [this, i] { choose(i); });
        layout->insertWidget(i, row);
        m_rows << row;
    }
    m_status->setText(labels.isEmpty() ? QStringLiteral("正在搜索可投屏的设备…")
                                       : QStringLiteral("找到 %1 台设备").arg(labels.size()));
}

// Turns a row into a choice of three texts, the name and the two ids; an id the device lacks
// becomes empty text.
void DLNADeviceWindow::choose(int index) {
    if (index < 0 || index >= m_devices.size()) return;
    const QVariantMap entry = m_devices[index].toMap();
    QVariantMap choice;
    // The name shown, so the casting screen names the device the user picked.
    choice.insert(QStringLiteral("deviceName"), CastDeviceNames::labels(m_devices).value(index));
    choice.insert(QStringLiteral("deviceUDN"), entry.value(QStringLiteral("deviceUDN")).toString());
    choice.insert(QStringLiteral("deviceUUID"), entry.value(QStringLiteral("deviceUUID")).toString());
    // Selection and stored default are set before the window closes and the notification goes out,
    // so whoever reacts to either already finds the new choice.
    m_selected = choice;
    m_host.setUserDefault(kSelectKey, choice);
    closeWindow(1000);
    m_host.postNotification(QStringLiteral("DLNA_TO_DEVICE"), choice);
}

// --- the controller ----------------------------------------------------------------

DLNADeviceWindowController::DLNADeviceWindowController(DLNADeviceWindowHost& host)
    : m_host(host), m_window(new DLNADeviceWindow(host)) {}

// The window was made without a parent, so it is deleted here; if it is gone already, the QPointer
// is null and the delete does nothing.
DLNADeviceWindowController::~DLNADeviceWindowController() { delete m_window.data(); }

void DLNADeviceWindowController::setDeviceList(const QVariantList& devices) {
    if (m_window) m_window->setDeviceList(devices);
}

int DLNADeviceWindowController::showModalWindow() {
    if (!m_window) return 0;
    // The notice below is posted after showWindow() returns, whether or not a device was chosen.
    const int code = int(m_window->showWindow());
    m_host.postNotification(QStringLiteral("modalWindowClosed"), {});
    return code;
}

QVariantMap DLNADeviceWindowController::selectDevice() const { return m_window ? m_window->selected() : QVariantMap(); }

void DLNADeviceWindowController::resetDevice() {
    if (m_window) m_window->resetSelection();
}
