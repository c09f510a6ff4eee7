#pragma once

#include <QVariantMap>
#include <QtGlobal>

// The callbacks of a player instance. Every one of them is called on the
// instance's own event thread, never on the caller's; pointers and texts
// handed over are valid only during the call. A callback may call the
// instance's commands, but must not wait for the main thread: releasing the
// instance waits for a callback in progress to return.
//
// The handler is not owned. After `KrelPlayer::Release()` returns, no
// callback reaches it any more.
class KrelPlayerProtocol {
public:
    virtual ~KrelPlayerProtocol() = default;

    // The player state (KrelPlayer::kState...).
    virtual void OnPlayerStateChanged(int state) = 0;
    // The core state (KrelPlayer::kCore...).
    virtual void OnCorePlayerStateChanged(int coreState) = 0;
    // True while the picture waits for data: opening, seeking, switching, stalls.
    virtual void OnWaiting(bool waiting) = 0;
    // A seek has landed; the position reached, in milliseconds.
    virtual void OnSeekSuccess(qint64 positionMs) = 0;
    virtual void OnCuePoint(int cuePoint) = 0;
    // Every player-state change, with the state it left.
    virtual void OnStateChanged(int from, int to) = 0;
    virtual void OnVideoRenderAreaChanged(int x, int y, int width, int height) = 0;
    virtual void OnBitStreamChanging(int from, int to, int durationMs) = 0;
    virtual void OnBitStreamChanged(int from, int to) = 0;

    // Kind 1: the movie is a free preview ending at `b` ms (`a` is 0), `json`
    // {"data": {"tip_type": the service's tip type}}.
    virtual void OnTryAndSee(int kind, qint64 a, qint64 b, const char* json) {}
    virtual void OnPreloadAD() {}
    // {"krel_error_code": code (KrelPlayer::kError...), "server_code": the
    // service's code when the service refused, else ""}.
    virtual void OnError(const QVariantMap& error) {}
    // The movie itself (not an advertisement) has started playing.
    virtual void OnPlayerStart() {}
    virtual void OnPlayLogicChanged(int kind, int* param1, const char* param2) {}
    // Type 0: param1 points at the event (1 starts, 0 ends), param2 at the
    // slot kind (0 pre-roll, 1 the pause advertisement). Type 4: param1 is
    // the pause advertisement, {"pause_ad": [...]} as UTF-8 JSON, offered
    // when the user pauses the movie; its slot ends when playing resumes.
    virtual void OnAdCallBack(int type, void* param1, void* param2) {}
    virtual void OnAdCuePoint(int cuePoint, int adTimeMs) {}
    // Kind 1 playback succeeded, 3 a stall (its length in ms), 4 the time
    // from preparing to playing (ms).
    virtual void onSendPingBack(int kind, qint64 value) {}
    // A subtitle line (flag 1), or the line cleared (flag 0, empty text).
    virtual void onSubtitle(const char* text, int flag) {}
    virtual void OnAudioTrackChanging(int from, int to, int durationMs) {}
    virtual void OnAudioTrackChanged(int from, int to) {}
};
