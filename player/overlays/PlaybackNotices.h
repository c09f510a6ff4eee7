#pragma once

#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>

class DelayedRequests;
class TitleTrailerView;

// The notices at fixed moments of playback: where a resumed video goes on
// (the tip "continue_play", or the label "此处开始进入正片" when it resumed at
// the end of the opening), and the label "此处开始进入片尾" 2 to 3 s before the
// ending. Main thread.
class PlaybackNotices {
public:
    // What the resume notice looks at.
    struct ResumeFacts {
        qint64 positionMs = 0;
        bool localFile = false;
        QString bt;        // the end of the opening, seconds
        QString playTime;  // the start position, seconds; "0" and "-0.001" mark none
        bool skipTitleTrailer = false;
        bool sliderShown = false;  // the slider strip shows and is not transparent
        bool tipShown = false;     // the tips strip
    };
    struct ResumeNotice {
        enum Kind { None, OpeningLabel, ContinueTip } kind = None;
        QString text;  // the label's time, or the tip's fragment
    };
    static ResumeNotice resumeNotice(const ResumeFacts& facts);
    // The progress tick's test for the ending notice (positions in ms, et in s).
    static bool endingNoticeDue(qint64 positionMs, qint64 etSeconds);

    struct Hooks {
        std::function<void(const QString& key, const QString& fragment)> showTip;
        // The label's places above the slider's left and right ends (top-left coordinates).
        std::function<QRect(bool rightEnd)> labelFrame;
    };
    static constexpr qint64 kOpeningHideMs = 3000;
    static constexpr qint64 kEndingHideMs = 4000;
    static inline const QString kOwner = QStringLiteral("notices");

    PlaybackNotices(TitleTrailerView* label, DelayedRequests* requests, Hooks hooks);

    void showContinuePlayTipsView(const ResumeFacts& facts);
    // The ending at `etSeconds` of a video that has one.
    void showSkipTrailerView(qint64 etSeconds);
    bool isLabelShown() const;
    void hideLabel();
    TitleTrailerView* label() const { return m_label; }

private:
    void showLabel(const QString& text, const QString& time, bool rightEnd, qint64 hideAfterMs);

    QPointer<TitleTrailerView> m_label;
    DelayedRequests* m_requests;
    Hooks m_hooks;
    quint64 m_shown = 0;
};
