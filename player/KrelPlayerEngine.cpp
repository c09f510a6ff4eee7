/*
 * Lets the player run on KrelPlayer without knowing its type: an adapter passes each PlayerEngine
 * call on unchanged, and a factory hands it out as the interface. The adapter keeps no state
 * beside the KrelPlayer it holds, so results, errors and any required order of calls are those of
 * KrelPlayer itself. A new engine operation needs a forwarding line here as well as its
 * declaration in the interface.
 */
#include "player/PlayerEngine.h"

namespace {

// The program's engine object: every call goes straight to KrelPlayer.
class KrelPlayerEngine final : public PlayerEngine {
public:
    // Building the adapter builds the KrelPlayer but does not initialize it; that takes this
    // separate call. Settings and handler are handed on and no copy of either stays here.
    void Initialize(const QVariantMap& settings, KrelPlayerProtocol* handler) override {
        m_player.Initialize(settings, handler);
    }
    // Passes the request on, but the KrelPlayer object itself lives until the adapter is
    // destroyed.
    void Release() override { m_player.Release(); }
    void Login(const QVariantMap& user) override { m_player.Login(user); }
    void Logout() override { m_player.Logout(); }
    void PrepareMovie(const QVariantMap& movie) override { m_player.PrepareMovie(movie); }
    void SetNextMovie(const QVariantMap& movie) override { m_player.SetNextMovie(movie); }
    void SetWindow(KrelPlayerView* view) override { m_player.SetWindow(view); }
    void Start() override { m_player.Start(); }
    void Pause(bool byUser) override { m_player.Pause(byUser); }
    void Resume() override { m_player.Resume(); }
    void SeekTo(qint64 ms) override { m_player.SeekTo(ms); }
    void Stop() override { m_player.Stop(); }

    quint32 GetState() const override { return m_player.GetState(); }
    int GetDuration() const override { return m_player.GetDuration(); }
    int GetCurrentPlayerTime() const override { return m_player.GetCurrentPlayerTime(); }
    int GetBufferLength() const override { return m_player.GetBufferLength(); }
    KrelVideoInfo GetVideoInfo() const override { return m_player.GetVideoInfo(); }
    QVariantMap GetMovieJSON() const override { return m_player.GetMovieJSON(); }
    QList<int> GetBitStreams(const QVariantMap& query) const override { return m_player.GetBitStreams(query); }
    int GetCurrentBitStream() const override { return m_player.GetCurrentBitStream(); }
    int GetCurrentAudioTrack() const override { return m_player.GetCurrentAudioTrack(); }
    void SwitchBitStream(int bitStream) override { m_player.SwitchBitStream(bitStream); }
    QList<int> GetAudioTracks() const override { return m_player.GetAudioTracks(); }
    void SwitchAudioTrack(int track) override { m_player.SwitchAudioTrack(track); }

    void SetVolume(int left, int right) override { m_player.SetVolume(left, right); }
    void SetMute(bool mute) override { m_player.SetMute(mute); }
    void Zoom(int percent) override { m_player.Zoom(percent); }
    void SetVideoScale(int scale) override { m_player.SetVideoScale(scale); }
    void SetVideoRect(int x, int y, int width, int height) override { m_player.SetVideoRect(x, y, width, height); }
    void SetSkipTitles(bool skip) override { m_player.SetSkipTitles(skip); }
    void SetSkipTrailer(bool skip) override { m_player.SetSkipTrailer(skip); }
    void LoadSubtitle(const QString& path) override { m_player.LoadSubtitle(path); }
    void SetSubtitleDelay(qint64 ms) override { m_player.SetSubtitleDelay(ms); }
    // The two pointers go through uninterpreted, so their meaning is a matter between the caller
    // and KrelPlayer. The spelling has to match the interface, or override no longer compiles.
    void excuteAdCommand(int command, void* param1, void* param2) override {
        m_player.excuteAdCommand(command, param1, param2);
    }

private:
    // Held by value, so it is created and destroyed together with the adapter.
    KrelPlayer m_player;
};

} // namespace

// Each call makes a separate engine, owned by the caller alone. The concrete class stays local to
// the unnamed namespace.
std::unique_ptr<PlayerEngine> makeKrelPlayerEngine() {
    return std::make_unique<KrelPlayerEngine>();
}
