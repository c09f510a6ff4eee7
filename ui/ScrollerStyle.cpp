/*
 * Works out a scroll bar's parts as rectangles: first the knob's length and start, then the page
 * areas as what remains before and after it. hitTestComplexControl asks subControlRect for those
 * same rectangles, and pixelMetric reports the same minimum knob length. Other controls go on to
 * QProxyStyle.
 */
#include "ui/ScrollerStyle.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStyleOptionSlider>

#include <algorithm>

namespace {

constexpr int kMinimumKnobLength = 16;

}  // namespace

ScrollerStyle* ScrollerStyle::shared() {
    static QPointer<ScrollerStyle> style;
    // The application object deletes the style with its other children. The QPointer then reads
    // null, so a later call makes a new style instead of returning a dangling pointer.
    if (!style) {
        style = new ScrollerStyle();
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

QRect ScrollerStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                    SubControl sub, const QWidget* widget) const {
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar) return QProxyStyle::subControlRect(control, option, sub, widget);

    const QRect whole = bar->rect;
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const int length = horizontal ? whole.width() : whole.height();
    // Taken in 64 bits, since the distance between two int limits can exceed an int.
    const qint64 range = qint64(bar->maximum) - bar->minimum;

    int knobLength = length;
    if (range > 0) {
        const qint64 page = std::max(bar->pageStep, 0);
        // The knob's share of the bar is the page's share of the whole content. With length 200,
        // range 300 and page 100 it is 200 * 100 / 400 = 50. Without a range the knob fills the
        // bar.
        knobLength = int(qint64(length) * page / (range + page));
        // On a bar shorter than the minimum the lower bound drops to the length, because
        // std::clamp needs its lower bound not above the upper one.
        knobLength = std::clamp(knobLength, std::min(kMinimumKnobLength, length), length);
    }
    // The knob's start can only travel over the length it leaves free. In the example above that
    // is 150, so position 150 of 0 to 300 puts the knob at 75 to 125.
    const int knobStart = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                                  length - knobLength, bar->upsideDown);
    auto span = [&](int start, int len) {
        return horizontal ? QRect(whole.x() + start, whole.y(), len, whole.height())
                          : QRect(whole.x(), whole.y() + start, whole.width(), len);
    };
    switch (sub) {
    case SC_ScrollBarGroove: return whole;
    case SC_ScrollBarSlider: return span(knobStart, knobLength);
    case SC_ScrollBarSubPage: return span(0, knobStart);
    case SC_ScrollBarAddPage: return span(knobStart + knobLength, length - knobStart - knobLength);
    default: return QRect();  // no arrows, no first/last buttons
    }
}

QStyle::SubControl ScrollerStyle::hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                                        const QPoint& pos, const QWidget* widget) const {
    if (control != CC_ScrollBar) return QProxyStyle::hitTestComplexControl(control, option, pos, widget);
    for (SubControl sub : {SC_ScrollBarSlider, SC_ScrollBarSubPage, SC_ScrollBarAddPage}) {
        if (subControlRect(control, option, sub, widget).contains(pos)) return sub;
    }
    return SC_None;
}

int ScrollerStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    if (metric == PM_ScrollBarSliderMin) return kMinimumKnobLength;
    return QProxyStyle::pixelMetric(metric, option, widget);
}
