#pragma once

#include "ui/ColorTextButton.h"
#include "ui/CustomButton.h"
#include <QLabel>
#include "player/overlays/CustomPlayerView.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>

#include <array>
#include <functional>

class UserDefaults;

// The bar over the top of the picture in full screen: the title on the left,
// the zoom choices "50%", "75%", "100%" and "满屏" in the middle, the clock
// "HH:mm" and the exit button on the right. The zoom choice is kept in
// "CUSTOMPLAYERZOOM" (0 50 %, 1 75 %, 2 100 %, 3 fill; 100 % when absent).
class TopToolBarView : public CustomPlayerView {
    Q_OBJECT
public:
    static constexpr int kHeight = 111;
    using Now = std::function<QDateTime()>;

    // `defaults` keeps the zoom choice; the clock starts at once and ticks every second.
    TopToolBarView(UserDefaults* defaults, QWidget* parent = nullptr, Now now = {});

    qint64 customPlayerZoom() const { return m_customPlayerZoom; }
    void setCustomPlayerZoom(qint64 zoom) { m_customPlayerZoom = zoom; }
    // The zoom chosen (the engine's zoom and scale) and the exit button.
    void setZoomHandler(std::function<void(int)> handler) { m_zoomHandler = std::move(handler); }
    void setExitHandler(std::function<void()> handler) { m_exitHandler = std::move(handler); }

    // Cut with "..." to the room left of the zoom choices.
    void setTitle(const QString& title);
    QString titleText() const;
    QString clockText() const;
    void updateSystemTime();
    void percentBtnClick(int index);
    void exitFullScreenBtnClick();

    ColorTextButton* zoomButton(int index) const { return m_zoomButtons[size_t(index)]; }
    CustomControl* exitButton() const { return m_exitBtn; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* clockLabel() const { return m_clock; }

    // The title cut to `limit` points in `font`; a limit of 0 or less cuts nothing.
    static QString cutTitle(const QString& title, const QFont& font, int limit);
    static QFont titleFont();
    static QFont clockFont();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void placeButtons();
    void highlight(int index);

    UserDefaults* m_defaults;
    Now m_now;
    QPointer<CustomControl> m_exitBtn;
    std::array<QPointer<ColorTextButton>, 4> m_zoomButtons;
    QPointer<QLabel> m_title;
    QPointer<QLabel> m_clock;
    QTimer m_timer;
    qint64 m_customPlayerZoom = 2;
    std::function<void(int)> m_zoomHandler;
    std::function<void()> m_exitHandler;
};
