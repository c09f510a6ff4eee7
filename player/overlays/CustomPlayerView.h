#pragma once

#include <QWidget>

// The base of the overlay views over the video that must not let clicks
// through: a press or release on them goes no further (not to the video
// view, not to the window). Drawn as black at 0.6 unless a kind draws itself.
class CustomPlayerView : public QWidget {
    Q_OBJECT
public:
    explicit CustomPlayerView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
};
