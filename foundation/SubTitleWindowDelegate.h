#pragma once

// The interface of the subtitle-window plug-in, shared by the player and the
// plug-in; a header only. The plug-in is a Qt plug-in whose root object
// implements it. The player hands it a host before anything else, through
// which the plug-in posts its notifications and keeps its settings (the
// plug-in has no notification center or defaults of its own).

#include <QPalette>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <QtPlugin>

class QWidget;

class SubTitleWindowHost {
public:
    virtual ~SubTitleWindowHost() = default;
    // "LOAD_SUBTITLE_FILE", "SHOW_SUBTITLE", ... with their user info.
    virtual void postNotification(const QString& name, const QVariantMap& userInfo) = 0;
    // "SUBTITLETURNON", "SUBTITLEDELAYTIME", "SUBTITLEPOSITION", "SUBTITLEFONTSIZE".
    virtual QVariant userDefault(const QString& key) const = 0;
    virtual void setUserDefault(const QString& key, const QVariant& value) = 0;
    // The program's theme for the plug-in's window, set on it at each opening.
    virtual QPalette windowPalette() const = 0;
    // Moves the plug-in's window over the player window before it shows.
    virtual void placeWindow(QWidget* window) = 0;
};

class SubTitleWindowDelegate {
public:
    virtual ~SubTitleWindowDelegate() = default;
    // Not owned; outlives the plug-in object.
    virtual void setHost(SubTitleWindowHost* host) = 0;
    // The full path of the local video (empty for a video that is not a file).
    virtual void setVideo(const QString& videoPath) = 0;
    virtual qint64 showModalWindow() = 0;
    // {"bookmark": the chosen subtitle file of that video}, empty when none.
    virtual QVariantMap onSubtitleFile(const QString& videoPath) = 0;
    // A subtitle file dropped on the picture.
    virtual void dragSubtitleTovideo(const QUrl& file) = 0;
};

#define SubTitleWindowDelegate_iid "com.ravlo.player.SubTitleWindowDelegate/2"
Q_DECLARE_INTERFACE(SubTitleWindowDelegate, SubTitleWindowDelegate_iid)

// The one subtitle-window plug-in: its file name in the plug-ins folder and
// the "name" of its metadata.
inline constexpr const char* kSubtitleWindowPluginFile = "libsubtitlewindow.so";
inline constexpr const char* kSubtitleWindowPluginName = "SubtitleWindow";
