#pragma once

#include <QProxyStyle>

// Geometry of the flat scrollers: no arrow buttons, the slot is the whole
// scroller and the knob moves along all of it. Painting and hit testing both
// come from here, so the drawn knob is the one the mouse drags.
class ScrollerStyle : public QProxyStyle {
    Q_OBJECT
public:
    // One instance for every scroller, owned by the application object.
    static ScrollerStyle* shared();

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                         SubControl sub, const QWidget* widget = nullptr) const override;
    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                     const QPoint& pos, const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;

private:
    ScrollerStyle() = default;
};
