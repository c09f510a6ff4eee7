#pragma once

// A test home with the service simulator behind every service host, a
// recording stand-in for the player window and a recording alert presenter.

#include "foundation/AlertHook.h"
#include "player/PlayerController.h"
#include "tests/support/Catalogue.h"
#include "tests/support/SimulatorFixture.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

class RecordingPlayerWindow : public PlayerWindowPort {
public:
    struct Log {
        QStringList calls;  // "show", "play", "local"
        std::vector<PlayInfoPtr> played;
        std::vector<bool> getVideoList;
        std::vector<std::pair<QString, QString>> localFiles;
    };
    explicit RecordingPlayerWindow(Log* log) : m_log(log) {}
    void showWindow() override { m_log->calls << "show"; }
    void playMovieByInfo(const PlayInfoPtr& info, bool getVideoList) override {
        m_log->calls << "play";
        m_log->played.push_back(info);
        m_log->getVideoList.push_back(getVideoList);
    }
    void playLocalMovieByFilePath(const QString& path, const QString& type) override {
        m_log->calls << "local";
        m_log->localFiles.emplace_back(path, type);
    }

private:
    Log* m_log;
};

class RecordingAlerts {
public:
    RecordingAlerts() {
        setAlertPresenter([this](const AlertRequest& request) {
            requests.push_back(request);
            return kAlertRightButton;
        });
    }
    ~RecordingAlerts() { setAlertPresenter({}); }
    std::vector<AlertRequest> requests;
};

class PlayerSimTest : public SimulatorTest {
protected:
    // An episode of the catalogue by its id.
    QJsonObject episode(qint64 tvId) const { return Catalogue::episode(sim.catalogue(), QString::number(tvId)); }
    QString vidOf(qint64 tvId) const { return episode(tvId).value("vid").toString(); }
};

// The catalogue's series (category 2, five episodes numbered 1 to 5).
inline constexpr qint64 kSeriesAlbum = 202861101;
inline qint64 seriesEpisode(int order) { return kSeriesAlbum * 100 + order; }
