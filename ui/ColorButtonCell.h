#pragma once

#include "ui/NamedImageCache.h"
#include "ui/StateImages.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>

class QPainter;
class QWidget;

// Insets of the cap-inset background mode.
struct EdgeInsets {
    qreal top = 0;
    qreal left = 0;
    qreal bottom = 0;
    qreal right = 0;
};

// Draws a text-and-colour button from per-state values: background image,
// fill, icon, title and border. It has no mouse handling: the owning button
// sets `buttonstate` (0 normal, 1 hover, 2 pushed), the enabled flag and
// `bClick` (the selected look). Coordinates are the button's own, origin at
// the top-left. An unset colour is an invalid QColor.
//
// Kinds replace the drawing steps (title, border, background) by overriding
// the virtual draw* operations.
class ColorButtonCell {
public:
    ColorButtonCell();
    virtual ~ColorButtonCell();
    ColorButtonCell(const ColorButtonCell&) = delete;
    ColorButtonCell& operator=(const ColorButtonCell&) = delete;

    // What a platform button cell carries: title, alternate title (shown in
    // the hover and pushed states when not empty), font, icon, enabled flag.
    QString title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    QString alternateTitle() const { return m_alternateTitle; }
    void setAlternateTitle(const QString& title) { m_alternateTitle = title; }
    QFont font() const { return m_font; }
    void setFont(const QFont& font) { m_font = font; }
    QImage image() const { return m_image; }
    void setImage(const QImage& icon) { m_image = icon; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }

    bool bClick() const { return m_bClick; }
    void setBClick(bool selected) { m_bClick = selected; }
    int buttonstate() const { return m_buttonstate; }
    void setButtonstate(int state) { m_buttonstate = state; }

    // Background image names, by look; resolved with loadImage at each drawing.
    void setNormalImageName(const QString& name);
    void setHoverImageName(const QString& name);
    void setSelectImageName(const QString& name);
    void setDisableImageName(const QString& name);

    bool bUnderline() const { return m_bUnderline; }
    void setBUnderline(bool underline) { m_bUnderline = underline; }
    float innerSpace() const { return m_innerSpace; }
    void setInnerSpace(float space) { m_innerSpace = space; }
    // Non-zero: the title's x in the button, replacing the centred position.
    double textLeftPadding() const { return m_textLeftPadding; }
    void setTextLeftPadding(double x) { m_textLeftPadding = x; }

    QColor normalColor() const { return m_normalColor; }
    void setNormalColor(const QColor& c) { m_normalColor = c; }
    QColor hoverColor() const { return m_hoverColor; }
    void setHoverColor(const QColor& c) { m_hoverColor = c; }
    QColor pushColor() const { return m_pushColor; }
    void setPushColor(const QColor& c) { m_pushColor = c; }
    QColor disableColor() const { return m_disableColor; }
    void setDisableColor(const QColor& c) { m_disableColor = c; }

    QColor normalBackgroundColor() const { return m_normalBackgroundColor; }
    void setNormalBackgroundColor(const QColor& c) { m_normalBackgroundColor = c; }
    QColor hoverBackgroundColor() const { return m_hoverBackgroundColor; }
    void setHoverBackgroundColor(const QColor& c) { m_hoverBackgroundColor = c; }
    QColor disableBackgroundColor() const { return m_disableBackgroundColor; }
    void setDisableBackgroundColor(const QColor& c) { m_disableBackgroundColor = c; }
    QColor selectedBackgroundColor() const { return m_selectedBackgroundColor; }
    void setSelectedBackgroundColor(const QColor& c) { m_selectedBackgroundColor = c; }

    QColor normalBorderColor() const { return m_normalBorderColor; }
    void setNormalBorderColor(const QColor& c) { m_normalBorderColor = c; }
    QColor hoverBorderColor() const { return m_hoverBorderColor; }
    void setHoverBorderColor(const QColor& c) { m_hoverBorderColor = c; }
    QColor disableBorderColor() const { return m_disableBorderColor; }
    void setDisableBorderColor(const QColor& c) { m_disableBorderColor = c; }
    QColor selectedBorderColor() const { return m_selectedBorderColor; }
    void setSelectedBorderColor(const QColor& c) { m_selectedBorderColor = c; }

    // The title colour chosen by the last drawing.
    QColor drawTextColor() const { return m_drawTextColor; }
    void setDrawTextColor(const QColor& c) { m_drawTextColor = c; }
    // The background image in use; replaced while drawing whenever the chosen
    // look has an image name.
    QImage backImage() const { return m_backImage; }
    void setBackImage(const QImage& image) { m_backImage = image; }

    // Stores the background image and two rectangles (kept, not used for drawing).
    void setImage(const QImage& image, const QRectF& normalRect, const QRectF& hoverRect);
    QRectF normalRect() const { return m_normalRect; }
    QRectF hoverRect() const { return m_hoverRect; }

    // Background modes; each setter turns its mode on and the others off.
    void setThreePartImage(const QRectF& startCap, const QRectF& centerFill, const QRectF& endCap);
    void resizableImageWithCapInsets(const EdgeInsets& insets);
    // Turns on a nine-part mode that draws nothing; the rectangles are discarded.
    void setNinePartImage(const QRectF& topLeftCorner, const QRectF& topEdgeFill, const QRectF& topRightCorner,
                          const QRectF& leftEdgeFill, const QRectF& centerFill, const QRectF& rightEdgeFill,
                          const QRectF& bottomLeftCorner, const QRectF& bottomEdgeFill,
                          const QRectF& bottomRightCorner);
    bool drawThreePartImage() const { return m_drawThreePartImage; }
    bool drawNinePartImage() const { return m_drawNinePartImage; }
    bool resizableImage() const { return m_resizableImage; }
    QRectF startCap() const { return m_startCap; }
    QRectF centerFill() const { return m_centerFill; }
    QRectF endCap() const { return m_endCap; }
    EdgeInsets capInsets() const { return m_capInsets; }

    // The colour the title carries outside drawing; the widget's button-text
    // colour when none was set.
    void setTextColor(const QColor& color);
    QColor textColor() const;

    // Draws everything: look, background image, fill, icon, title, border.
    virtual void drawWithFrame(QPainter& painter, const QRectF& frame, QWidget* view);
    virtual void drawTextWithFrame(QPainter& painter, const QRectF& band, QWidget* view);
    virtual void drawBorderWithFrame(QPainter& painter, const QRectF& frame, const QColor& color);
    virtual void drawBackgroundImageInFrame(QPainter& painter, const QRectF& frame);
    virtual void drawThreePartImageInFrame(QPainter& painter, const QRectF& frame);
    virtual void drawResizableImageInFrame(QPainter& painter, const QRectF& frame);
    virtual void drawNineImageInFrame(QPainter& painter, const QRectF& frame);

    // Layout used by the drawing, for kinds that draw the title themselves.
    // The icon's square (empty without an icon).
    QRectF iconRectInFrame(const QRectF& frame) const;
    // The band the title is laid out in.
    QRectF titleBandInFrame(const QRectF& frame) const;
    // The title's rectangle in that band, at its measured size.
    QRectF titleRectInBand(const QRectF& band) const;
    // The text shown: the alternate title in the hover and pushed states when set.
    QString displayTitle() const;
    // The title font with the underline applied.
    QFont titleFont() const;

protected:
    // Draws `source` of the background image into `target`; `source` is in
    // points measured from the image's lower-left corner, as the modes give it.
    void drawBackImagePart(QPainter& painter, const QRectF& target, const QRectF& source) const;

private:
    QString m_title;
    QString m_alternateTitle;
    QFont m_font;
    QImage m_image;
    bool m_enabled = true;

    bool m_bClick = false;
    int m_buttonstate = 0;
    StateImages m_stateimges;
    bool m_bUnderline = false;
    bool m_drawThreePartImage = false;
    bool m_drawNinePartImage = false;
    bool m_resizableImage = false;
    float m_innerSpace = 0;

    QColor m_normalColor, m_hoverColor, m_pushColor, m_disableColor;
    QColor m_normalBackgroundColor, m_hoverBackgroundColor, m_disableBackgroundColor, m_selectedBackgroundColor;
    QColor m_normalBorderColor, m_hoverBorderColor, m_disableBorderColor, m_selectedBorderColor;
    QColor m_drawTextColor;
    QColor m_textColor;
    QImage m_backImage;
    NamedImageCache m_images;
    double m_textLeftPadding = 0;
    QRectF m_normalRect, m_hoverRect;
    QRectF m_startCap, m_centerFill, m_endCap;
    EdgeInsets m_capInsets;
};
