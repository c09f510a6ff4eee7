#pragma once

#include "foundation/SubTitleWindowDelegate.h"

#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QRect>
#include <QSizeF>
#include <QString>

#include <atomic>
#include <functional>

class PlayerEngine;
class QLabel;
class QWidget;

// External subtitles of a local file: the subtitle-window plug-in, loading
// the chosen file into the engine, and the line drawn over the picture with
// its position, font and delay. Main thread, except onSubtitle().
class SubtitleController : public QObject, private SubTitleWindowHost {
    Q_OBJECT
public:
    static constexpr int kDefaultFontSize = 22;
    static constexpr int kSmallFontSize = 12;

    struct Hooks {
        std::function<PlayerEngine*()> engine;
        // The video view the line is drawn over.
        std::function<QWidget*()> videoView;
        std::function<QString()> localVideoPath;
        // Queues work to the main thread (dropped when the player is gone).
        std::function<void(std::function<void()>)> toMain;
        std::function<void(const QString& key)> showTip;
        // The subtitle usage event: source and file.
        std::function<void(const QString& source, const QString& file)> announceLoaded;
        // The player window, the parent of the plug-in's window.
        std::function<QWidget*()> playerWindow;
    };
    // Width and height of `text` in the system font at `pointSize`.
    using Measure = std::function<QSizeF(const QString& text, int pointSize)>;

    explicit SubtitleController(Hooks hooks, QObject* parent = nullptr);
    ~SubtitleController() override;

    // Registers the subtitle notifications (once).
    void addNotifications();
    // Where the plug-in is looked for; by default the program's plug-ins folder.
    void setPluginFolder(const QString& folder) { m_pluginFolder = folder; }
    void setMeasure(Measure measure) { m_measure = std::move(measure); }
    // The theme's palette for the plug-in's window; the default palette until set.
    void setWindowPalette(std::function<QPalette()> palette) { m_windowPalette = std::move(palette); }

    // A local file starts: the plug-in is found and given the video, then the
    // line is prepared from the stored settings.
    void loadSubtitleWindow();
    void initSubtitleField();
    SubTitleWindowDelegate* delegate() const { return m_delegate; }
    // The plug-in object to use; it is handed this controller as its host.
    void setDelegate(SubTitleWindowDelegate* delegate);

    // Engine thread.
    void onSubtitle(const char* text, int flag);

    // The plug-in's requests.
    void loadSubtitleFile(const QVariantMap& userInfo);
    void changeSubTitlePosition(int percent);
    void showSubtitle();
    void hideSubtitle();
    void setSubtitleFont(int pointSize);
    void setSubtitleDelayTime(double seconds);
    void resetSubtitleSettings();
    void addSubtitleFile(const QString& path);

    bool isShowSubtitle() const { return m_isShowSubtitle.load(); }
    QLabel* field() const { return m_field; }
    double fieldY() const { return m_fieldY; }

    // -- the arithmetic -----------------------------------------------------
    struct Line {
        QString text;
        int fontSize = kDefaultFontSize;
        QRectF frame;
    };
    // One line in a video view of `viewSize` at x `viewX`, the field being at `currentY`.
    static Line layoutLine(const QString& text, int fontSize, QSize viewSize, int viewX, double currentY,
                           const Measure& measure);
    static int positionY(qint64 percent, int viewHeight, double sampleHeight);
    static qint64 delayMs(double seconds);
    // The stored delay counts in whole seconds.
    static qint64 storedDelayMs(const QVariant& seconds);
    // The file a bookmark names; empty when it names none.
    static QString resolveBookmark(const QVariant& bookmark);

private:
    void postNotification(const QString& name, const QVariantMap& userInfo) override;
    QVariant userDefault(const QString& key) const override;
    void setUserDefault(const QString& key, const QVariant& value) override;
    QPalette windowPalette() const override;
    void placeWindow(QWidget* window) override;
    void showLine(const QString& text);
    void hideField();
    bool loadBookmark(const QVariant& bookmark);
    QLabel* ensureField();
    PlayerEngine* engine() const { return m_hooks.engine ? m_hooks.engine() : nullptr; }
    QSizeF measure(const QString& text, int pointSize) const;

    Hooks m_hooks;
    Measure m_measure;
    std::function<QPalette()> m_windowPalette;
    QString m_pluginFolder;
    SubTitleWindowDelegate* m_delegate = nullptr;
    QPointer<QLabel> m_field;
    // The line's height above the bottom of the video, as the plug-in speaks of it.
    double m_fieldY = 0;
    std::atomic<bool> m_isShowSubtitle{true};
    bool m_registered = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
