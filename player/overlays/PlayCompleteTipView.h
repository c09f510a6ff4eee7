#pragma once

#include "player/overlays/CustomPlayerView.h"

#include <QPointer>
#include <QRectF>

#include <functional>

#include "ui/ColorTextButton.h"

// Shown when a local file or a downloaded video has played to its end:
// "播放已完成" with "重新播放" (hides the view, posts "REPLAYLOCALVIDEO") and
// "打开文件" (asks its open-file handler). The buttons are there only while
// the view is larger than 400 x 170.
class PlayCompleteTipView : public CustomPlayerView {
    Q_OBJECT
public:
    explicit PlayCompleteTipView(QWidget* parent = nullptr);

    // Frames in the view's (top-left) coordinates for a view of `size`.
    struct Layout {
        bool buttons = false;
        QRectF replay, openFile;
    };
    static Layout layoutFor(const QSizeF& size);

    ColorTextButton* replayButton() const { return m_replayBtn; }
    ColorTextButton* openFileButton() const { return m_openFileBtn; }
    void setOpenFileHandler(std::function<void()> handler) { m_openFile = std::move(handler); }

    void replay();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QPointer<ColorTextButton> m_replayBtn, m_openFileBtn;
    std::function<void()> m_openFile;
};
