#pragma once

#include "ui/CustomButton.h"
#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>
#include <QWidget>

#include <functional>


// A picture panel over the video: the skip-advertisement panel (type 2) of
// the advertisement overlay, or the pause advertisement (type 1). A click on
// the picture goes to its click handler; the close button hides it and posts
// "SKIPADVIEW_CLOSED" with the panel.
class SubAdView : public QWidget {
    Q_OBJECT
public:
    enum Type { PauseAd = 1, SkipPanel = 2 };

    SubAdView(Type type, QWidget* parent = nullptr);

    QImage bkImage() const { return m_bkImage; }
    void setBkImage(const QImage& image);
    QUrl clickUrl() const { return m_clickUrl; }
    void setClickUrl(const QUrl& url) { m_clickUrl = url; }
    QVariantMap pingbackInfo() const { return m_pingbackInfo; }
    void setPingbackInfo(const QVariantMap& info) { m_pingbackInfo = info; }
    Type type() const { return m_type; }
    CustomControl* closeButton() const { return m_closeBtn; }
    void setClickHandler(std::function<void()> handler) { m_clicked = std::move(handler); }

    void close();
    void click();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    Type m_type;
    QPointer<CustomControl> m_closeBtn;
    QImage m_bkImage;
    QUrl m_clickUrl;
    QVariantMap m_pingbackInfo;
    std::function<void()> m_clicked;
};
