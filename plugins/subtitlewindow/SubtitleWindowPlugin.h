#pragma once

#include "foundation/SubTitleWindowDelegate.h"

#include <QHash>
#include <QObject>
#include <QPointer>

class QCheckBox;
class QDialog;
class QDoubleSpinBox;
class QSpinBox;

// The subtitle window: choosing a subtitle file for the local video that
// plays, showing or hiding the lines, their height, size and delay. What it
// chooses reaches the player as notifications through the host; the files
// chosen are remembered per video for the run.
class SubtitleWindowPlugin : public QObject, public SubTitleWindowDelegate {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID SubTitleWindowDelegate_iid FILE "subtitlewindow.json")
    Q_INTERFACES(SubTitleWindowDelegate)
public:
    SubtitleWindowPlugin();
    ~SubtitleWindowPlugin() override;

    void setHost(SubTitleWindowHost* host) override { m_host = host; }
    void setVideo(const QString& videoPath) override { m_video = videoPath; }
    qint64 showModalWindow() override;
    QVariantMap onSubtitleFile(const QString& videoPath) override;
    void dragSubtitleTovideo(const QUrl& file) override;

private:
    void choose(const QString& path, const QString& source);
    void post(const char* name, const QVariantMap& userInfo = {});
    QVariant setting(const char* key, const QVariant& absent) const;
    void store(const char* key, const QVariant& value);
    // Puts the stored values into the window's boxes, without notifications.
    void showStored();
    // The stored number of `key` as `box` can show it.
    int storedWithin(const char* key, const QSpinBox* box, int absent) const;

    SubTitleWindowHost* m_host = nullptr;
    QString m_video;
    QHash<QString, QString> m_chosen;  // video -> subtitle file
    QPointer<QDialog> m_dialog;
    QPointer<QCheckBox> m_shown;
    QPointer<QSpinBox> m_position, m_size;
    QPointer<QDoubleSpinBox> m_delay;
};
