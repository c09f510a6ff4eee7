#pragma once

#include <QString>
#include <QtGlobal>

// The one time text of the player window: "mm:ss", or "hh:mm:ss" with hours.
// Seconds are whole (truncated toward zero). A seconds remainder of -1 (an
// input of -1, -61 ...) has no text: a null string.
enum class TimeTextHours {
    Auto,    // hours shown from one hour on (the tips over the slider)
    Always,  // hours shown even when 0 (the control bar of a long video)
    Never,   // hours dropped (the control bar of a short video)
};

QString timeText(qint64 seconds, TimeTextHours hours = TimeTextHours::Auto);
// Milliseconds, truncated to whole seconds first.
inline QString timeTextForMs(qint64 ms, TimeTextHours hours = TimeTextHours::Auto) {
    return timeText(ms / 1000, hours);
}
