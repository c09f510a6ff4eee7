/*
 * Shows the subtitle settings in a modal dialog and remembers which subtitle file goes with which
 * video. The dialog is built at the first showModalWindow() and used again later, with its boxes
 * refilled from the stored settings at each opening. A change by the user is stored and then
 * posted through the host; a chosen or dropped file goes through choose(), which notes it for the
 * current video and asks for it to be loaded. setHost() and setVideo() come first: without a host
 * nothing is stored or posted, and without a video no file is taken.
 */
#include "plugins/subtitlewindow/SubtitleWindowPlugin.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

SubtitleWindowPlugin::SubtitleWindowPlugin() = default;

SubtitleWindowPlugin::~SubtitleWindowPlugin() {
    // The plug-in may outlive the application object at the end of the run;
    // the window goes with the application then.
    if (QCoreApplication::instance()) delete m_dialog.data();
}

void SubtitleWindowPlugin::post(const char* name, const QVariantMap& userInfo) {
    if (m_host) m_host->postNotification(QString::fromLatin1(name), userInfo);
}

// Falls back on validity and not on truth, so a stored false or 0 is kept and only a missing value
// gives `absent`.
QVariant SubtitleWindowPlugin::setting(const char* key, const QVariant& absent) const {
    const QVariant value = m_host ? m_host->userDefault(QString::fromLatin1(key)) : QVariant();
    return value.isValid() ? value : absent;
}

void SubtitleWindowPlugin::store(const char* key, const QVariant& value) {
    if (m_host) m_host->setUserDefault(QString::fromLatin1(key), value);
}

QVariantMap SubtitleWindowPlugin::onSubtitleFile(const QString& videoPath) {
    const QString file = m_chosen.value(videoPath);
    // The file may have been moved or deleted since it was chosen, so it is looked up again each
    // time; an empty map means no subtitle.
    if (file.isEmpty() || !QFileInfo(file).isFile()) return {};
    return {{QStringLiteral("bookmark"), file.toUtf8()}};
}

// A later choice for the same video replaces the earlier one. `source` is "1" from the dialog's
// button and "2" from a drop.
void SubtitleWindowPlugin::choose(const QString& path, const QString& source) {
    if (path.isEmpty() || m_video.isEmpty()) return;
    m_chosen.insert(m_video, path);
    post("LOAD_SUBTITLE_FILE", {{QStringLiteral("bookmark"), path.toUtf8()}, {QStringLiteral("source"), source}});
}

void SubtitleWindowPlugin::dragSubtitleTovideo(const QUrl& file) {
    if (file.isLocalFile()) choose(file.toLocalFile(), QStringLiteral("2"));
}

int SubtitleWindowPlugin::storedWithin(const char* key, const QSpinBox* box, int absent) const {
    // A number as text (read from the settings file) or stored in this run;
    // beyond the box's range it shows at the nearer end, as the line is placed.
    bool ok = false;
    const double value = setting(key, absent).toDouble(&ok);
    // NaN must be caught here: std::clamp would return it, and its conversion to int is undefined.
    // For the position box, 0 to 90, a stored "120" gives 90, "12.7" gives 12 and "abc" gives 10.
    if (!ok || std::isnan(value)) return absent;
    return int(std::clamp(value, double(box->minimum()), double(box->maximum())));
}

void SubtitleWindowPlugin::showStored() {
    // Without the block, each setValue() that changes a box would run its handler, which stores
    // the value again and posts a notification. The boxes are direct children of the dialog, so
    // this loop reaches them all.
    for (QObject* child : m_dialog->children()) child->blockSignals(true);
    m_shown->setChecked(setting("SUBTITLETURNON", true).toBool());
    m_position->setValue(storedWithin("SUBTITLEPOSITION", m_position, 10));
    m_size->setValue(storedWithin("SUBTITLEFONTSIZE", m_size, 22));
    bool ok = false;
    const double delay = setting("SUBTITLEDELAYTIME", 0.0).toDouble(&ok);
    // The spin box itself limits the delay to its range, so only NaN and text that is no number
    // need care.
    m_delay->setValue(ok && !std::isnan(delay) ? delay : 0.0);
    for (QObject* child : m_dialog->children()) child->blockSignals(false);
}

qint64 SubtitleWindowPlugin::showModalWindow() {
    if (!m_dialog) {
        auto* dialog = new QDialog();
        // The dialog has no parent, so it is tied to the end of the application; the QPointers
        // turn null once it is deleted.
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, dialog, &QObject::deleteLater);
        dialog->setWindowTitle(QStringLiteral("字幕设置"));
        auto* layout = new QVBoxLayout(dialog);
        auto* file = new QLabel(dialog);
        auto* open = new QPushButton(QStringLiteral("选择字幕文件"), dialog);
        auto* shown = new QCheckBox(QStringLiteral("显示字幕"), dialog);
        auto* position = new QSpinBox(dialog);
        position->setRange(0, 90);
        position->setSuffix(QStringLiteral(" %"));
        auto* size = new QSpinBox(dialog);
        size->setRange(12, 60);
        auto* delay = new QDoubleSpinBox(dialog);
        delay->setRange(-600, 600);
        delay->setSingleStep(0.5);
        delay->setSuffix(QStringLiteral(" 秒"));
        auto* reset = new QPushButton(QStringLiteral("恢复默认"), dialog);
        auto* form = new QFormLayout();
        form->addRow(open, file);
        form->addRow(shown);
        form->addRow(QStringLiteral("位置"), position);
        form->addRow(QStringLiteral("字号"), size);
        form->addRow(QStringLiteral("延迟"), delay);
        layout->addLayout(form);
        layout->addWidget(reset);

        connect(open, &QPushButton::clicked, dialog, [this, dialog, file] {
            const QString path = QFileDialog::getOpenFileName(dialog, QStringLiteral("选择字幕文件"),
                                                              QFileInfo(m_video).absolutePath(),
                                                              QStringLiteral("字幕 (*.srt *.ass *.ssa)"));
            if (path.isEmpty()) return;
            file->setText(QFileInfo(path).fileName());
            choose(path, QStringLiteral("1"));
        });
        connect(shown, &QCheckBox::toggled, dialog, [this](bool on) {
            // Stored before it is posted, here and in the next three handlers, so a listener that
            // reads the setting finds the new value.
            store("SUBTITLETURNON", on);
            post(on ? "SHOW_SUBTITLE" : "HIDE_SUBTITLE");
        });
        connect(position, &QSpinBox::valueChanged, dialog, [this](int percent) {
            store("SUBTITLEPOSITION", percent);
            post("CHANGE_SUBTITLE_POSITION", {{QStringLiteral("position"), percent}});
        });
        connect(size, &QSpinBox::valueChanged, dialog, [this](int points) {
            store("SUBTITLEFONTSIZE", points);
            post("SET_SUBTITLE_FONT", {{QStringLiteral("fontSize"), points}});
        });
        connect(delay, &QDoubleSpinBox::valueChanged, dialog, [this](double seconds) {
            store("SUBTITLEDELAYTIME", seconds);
            post("SET_SUBTITLE_DELAYTIME", {{QStringLiteral("delayTime"), seconds}});
        });
        // Signals are blocked so that none of the four handlers runs and one RESET_SUBTITLE goes
        // out instead. The values must match the fallbacks in showStored(): shown, 10, 22 and 0.
        connect(reset, &QPushButton::clicked, dialog, [this, shown, position, size, delay] {
            for (QWidget* w : {static_cast<QWidget*>(shown), static_cast<QWidget*>(position),
                               static_cast<QWidget*>(size), static_cast<QWidget*>(delay)}) {
                w->blockSignals(true);
            }
            shown->setChecked(true);
            position->setValue(10);
            size->setValue(22);
            delay->setValue(0);
            for (QWidget* w : {static_cast<QWidget*>(shown), static_cast<QWidget*>(position),
                               static_cast<QWidget*>(size), static_cast<QWidget*>(delay)}) {
                w->blockSignals(false);
            }
            post("RESET_SUBTITLE");
        });
        m_dialog = dialog;
        m_shown = shown;
        m_position = position;
        m_size = size;
        m_delay = delay;
    }
    // Read at each opening: the stored values are the ones the line follows.
    showStored();
    if (m_host) {
        // In the program's theme, over the player window.
        m_dialog->setPalette(m_host->windowPalette());
        m_dialog->adjustSize();
        m_host->placeWindow(m_dialog);
    }
    // Blocks in its own event loop until the dialog closes; the handlers above run meanwhile.
    const qint64 code = m_dialog->exec();
    post("modalWindowClosed");
    return code;
}
