#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSizeF>

// A text-field cell that centres its single line, and the editor placed over
// it, vertically in the drawing rectangle.
class VerticallyCenteredTextFieldCell {
public:
    virtual ~VerticallyCenteredTextFieldCell() = default;

    // The text rectangle for `bounds`: the base rectangle shrunk to the height
    // the content needs and moved to the middle. Unchanged when the content
    // needs the whole height or more, and while the editor is being placed.
    QRectF drawingRectForBounds(const QRectF& bounds) const;
    // Where the editor goes for `frame`: the centred rectangle, centred once.
    QRectF editorRectForFrame(const QRectF& frame);

    // The size the single line needs: the font's line height.
    virtual QSizeF cellSizeForBounds(const QRectF& bounds) const;

    QFont font() const { return m_font; }
    void setFont(const QFont& font) { m_font = font; }

    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color) { m_backgroundColor = color; }
    bool drawsBackground() const { return m_drawsBackground; }
    void setDrawsBackground(bool draws) { m_drawsBackground = draws; }
    bool isBordered() const { return m_bordered; }
    void setBordered(bool bordered) { m_bordered = bordered; }
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable) { m_editable = editable; }
    // 0 is the square bezel.
    int bezelStyle() const { return m_bezelStyle; }
    void setBezelStyle(int style) { m_bezelStyle = style; }

protected:
    // The rectangle before centring; the whole bounds here.
    virtual QRectF baseDrawingRectForBounds(const QRectF& bounds) const { return bounds; }

private:
    QFont m_font;
    QColor m_backgroundColor;
    bool m_drawsBackground = false;
    bool m_bordered = false;
    bool m_editable = false;
    int m_bezelStyle = 0;
    // Set only while the editor is being placed, so it is not centred twice.
    bool m_editing = false;
};

// The cells of the two focus-bordered fields: a border whose colour shows
// whether the field is shown as focused. An invalid colour draws no border.
class FocusBorderCell : public VerticallyCenteredTextFieldCell {
public:
    static constexpr qreal kBorderWidth = 2.0;

    bool bFocus() const { return m_bFocus; }
    void setBFocus(bool focus) { m_bFocus = focus; }
    QColor normalBorderColor() const { return m_normalBorderColor; }
    void setNormalBorderColor(const QColor& color) { m_normalBorderColor = color; }
    QColor focusBorderColor() const { return m_focusBorderColor; }
    void setFocusBorderColor(const QColor& color) { m_focusBorderColor = color; }

    // The border colour for the current focus look; invalid when none.
    QColor currentBorderColor() const { return m_bFocus ? m_focusBorderColor : m_normalBorderColor; }

private:
    bool m_bFocus = false;
    QColor m_normalBorderColor;
    QColor m_focusBorderColor;
};

class TextFieldCell : public FocusBorderCell {};

class SecureTextFieldCell : public FocusBorderCell {};
