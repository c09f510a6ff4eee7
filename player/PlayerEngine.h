#pragma once

#include "engines/krelsdk/KrelPlayer.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <QtGlobal>

#include <memory>

// The engine object as the player window controller drives it: the calls of
// KrelPlayer it uses. The program uses makeKrelPlayerEngine(); tests put a
// recording fake in its place. Calls come from the main thread; reports go to
// the handler given to Initialize(), on the engine's threads.
class PlayerEngine {
public:
    virtual ~PlayerEngine() = default;

    virtual void Initialize(const QVariantMap& settings, KrelPlayerProtocol* handler) = 0;
    virtual void Release() = 0;
    virtual void Login(const QVariantMap& user) = 0;
    virtual void Logout() = 0;
    virtual void PrepareMovie(const QVariantMap& movie) = 0;
    virtual void SetNextMovie(const QVariantMap& movie) = 0;
    virtual void SetWindow(KrelPlayerView* view) = 0;
    virtual void Start() = 0;
    virtual void Pause(bool byUser) = 0;
    virtual void Resume() = 0;
    virtual void SeekTo(qint64 ms) = 0;
    virtual void Stop() = 0;

    // Player state in the low 16 bits, core state in bits 16-19.
    virtual quint32 GetState() const = 0;
    virtual int GetDuration() const = 0;
    virtual int GetCurrentPlayerTime() const = 0;
    virtual int GetBufferLength() const = 0;
    virtual KrelVideoInfo GetVideoInfo() const = 0;
    virtual QVariantMap GetMovieJSON() const = 0;
    virtual QList<int> GetBitStreams(const QVariantMap& query) const = 0;
    virtual int GetCurrentBitStream() const = 0;
    virtual int GetCurrentAudioTrack() const = 0;
    virtual void SwitchBitStream(int bitStream) = 0;
    virtual QList<int> GetAudioTracks() const = 0;
    virtual void SwitchAudioTrack(int track) = 0;

    virtual void SetVolume(int left, int right) = 0;
    virtual void SetMute(bool mute) = 0;
    virtual void Zoom(int percent) = 0;
    virtual void SetVideoScale(int scale) = 0;
    virtual void SetVideoRect(int x, int y, int width, int height) = 0;
    virtual void SetSkipTitles(bool skip) = 0;
    virtual void SetSkipTrailer(bool skip) = 0;
    virtual void LoadSubtitle(const QString& path) = 0;
    virtual void SetSubtitleDelay(qint64 ms) = 0;
    virtual void excuteAdCommand(int command, void* param1, void* param2) = 0;
};

// The engine object of the program, over KrelPlayer.
std::unique_ptr<PlayerEngine> makeKrelPlayerEngine();
