#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

class CastControl;
class PlayerEngine;

// Switching the quality (bit stream) of the playing video and the title of
// the quality button. Main thread.
class QualitySwitcher {
public:
    static constexpr int kAutomatic = -1000;

    struct Hooks {
        std::function<PlayerEngine*()> engine;
        std::function<CastControl*()> casting;
        // Saves the engine position unchanged for the playing video.
        std::function<void()> saveRawPosition;
        // The quality usage event.
        std::function<void(int bitStream)> announceSwitch;
        std::function<void()> hideTips;
        std::function<void()> closeQualityList;
        std::function<void(const QString& title)> setButtonTitle;
        // The cloud configuration's "bitstreams" list.
        std::function<QVariantList()> cloudBitstreams;
    };

    explicit QualitySwitcher(Hooks hooks) : m_hooks(std::move(hooks)) {}

    // "DEFINITIONITEM_CLICKED" with the item's id.
    void switchBitStreams(int bitStream);
    // The quality button's title for `current`: the cloud list's name when
    // the list is there, else the built-in name; none when nothing matches.
    static std::optional<QString> buttonTitle(int current, const QVariantList& cloudList);
    // The one table of built-in names, for the button and the quality list.
    static std::optional<QString> builtInName(int bitStream);
    // A cloud entry's "value" as a bit-stream id; none for an entry that is
    // not a dictionary or has no whole number there.
    static std::optional<int> cloudEntryValue(const QVariant& entry);
    // The cloud list's name for `bitStream`, and the codec type of its entry.
    static std::optional<QString> cloudName(int bitStream, const QVariantList& cloudList);
    static std::optional<QString> cloudType(int bitStream, const QVariantList& cloudList);
    // The message asking the service's television for another quality.
    static QByteArray changeResolutionMessage(int bitStream);
    // True when the television's answer says it switched.
    static bool answerConfirms(const QByteArray& answer);

private:
    Hooks m_hooks;
    // Bumped by every switch: only the answer to the newest one counts.
    quint64 m_castRequest = 0;
    // Answers arriving after this object went are dropped.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
