#pragma once

#include "download/DownloadManager.h"
#include "download/windows/DownloadWindowServices.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <memory>

class ColorTextButton;
class ModalWindow;
class QLabel;

// Posted after every change the user makes in the download settings; the
// download manager reads them again.
inline const QString kDownloadSettingChanged = QString::fromLatin1(DownloadNotification::kDownloadSettingChanged);

// The download settings window: definition of new downloads, downloads at
// once, restart of interrupted downloads, completion notices. Each group is a
// set of radio buttons; every click stores the whole dictionary under
// "downloadSetting" and posts kDownloadSettingChanged.
class DownloadSetting : public QObject {
    Q_OBJECT
public:
    explicit DownloadSetting(DownloadWindowServices services, QObject* parent = nullptr);
    ~DownloadSetting() override;

    ModalWindow* window() const { return m_window.get(); }
    // Applies the settings to the buttons, then runs the window modally.
    qint64 showSettingWindow();
    // Shows a dictionary (or, with none, the defaults) without storing anything.
    void setDownloadSetting(const std::optional<QVariantMap>& settings);
    // Shows the settings in memory.
    void applyStoredSettings();

    // The four groups, in the order of their values.
    const QList<ColorTextButton*>& bitStreamButtons() const { return m_bitStream; }  // 5, 4, 2, 1, 96
    const QList<ColorTextButton*>& concurrenceButtons() const { return m_concurrence; }
    const QList<ColorTextButton*>& autoButtons() const { return m_auto; }     // on, off
    const QList<ColorTextButton*>& notifyButtons() const { return m_notify; }  // on, off

    void downloadBitStreamClicked(ColorTextButton* button);
    void downloadConcurrenceClicked(ColorTextButton* button);
    void autoDownloadClicked(ColorTextButton* button);
    void downloadNotifyClicked(ColorTextButton* button);

    static const int kBitStreams[5];

private:
    void build();
    void choose(const QList<ColorTextButton*>& group, ColorTextButton* button, const QString& key, bool clicked);
    QVariant groupValue(const QList<ColorTextButton*>& group, const QString& key) const;

    DownloadWindowServices m_services;
    std::unique_ptr<ModalWindow> m_window;
    QList<ColorTextButton*> m_bitStream, m_concurrence, m_auto, m_notify;
    QPointer<QLabel> m_vipIcon;
};
