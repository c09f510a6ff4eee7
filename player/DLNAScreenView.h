#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class ColorTextButton;
class DelayedRequests;

// The screen over the movie while a video plays on a television: what plays
// and where, a tip or the unsupported text, and the buttons that bring the
// video back ("STOP_DLNA_TO_MAC") or choose another device
// ("SHOW_DLNA_DEVICE_WINDOW"). Pointer movements are posted as the movie
// views post them, so the controls come and go over it the same way.
class DLNAScreenView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kOnlineTip = "如未能成功播放可以尝试重新连接";
    static constexpr const char* kLocalTip = "请确保电视支持此类格式的视频播放";
    static constexpr const char* kLostTip = "连接已失效，暂时无法控制已投屏的设备，可尝试退出后重新连接";
    static constexpr qint64 kOnlineTipMs = 5000;

    // `requests` runs the online tip's delayed hiding; not owned.
    DLNAScreenView(DelayedRequests* requests, QWidget* parent = nullptr);

    QString tvName() const { return m_tvName; }
    void setTvName(const QString& name) { m_tvName = name; }
    QString deviceName() const { return m_deviceName; }
    void setDeviceName(const QString& name) { m_deviceName = name; }
    QString tip() const { return m_tip; }
    void setTip(const QString& tip) { m_tip = tip; }
    bool isSupportDLNA() const { return m_isSupportDLNA; }
    void setIsSupportDLNA(bool supported) { m_isSupportDLNA = supported; }

    void hideTip();
    void setVisible(bool visible) override;
    bool isHideTipPending() const;

    ColorTextButton* returnToMacButton() const { return m_returnToMacButton; }
    ColorTextButton* switchDeviceButton() const { return m_switchDeviceButton; }

    // The lines drawn for the current size and texts, top to bottom (tests
    // and the screenshots read them).
    struct Line {
        QString text;
        int style;  // 1 video or unsupported, 2 device, 3 tip
        QRect rect;
    };
    QList<Line> lines() const;
    // Origin (Qt coordinates) of the two buttons for a view of `size`.
    static QPoint returnButtonOrigin(const QSize& size);
    static QPoint switchButtonOrigin(const QSize& size);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void placeButtons();
    void post(const char* name);

    QPointer<DelayedRequests> m_requests;
    QString m_tvName;
    QString m_deviceName;
    QString m_tip;
    bool m_isSupportDLNA = true;
    ColorTextButton* m_returnToMacButton = nullptr;
    ColorTextButton* m_switchDeviceButton = nullptr;
};
