#pragma once

#include <QString>
#include <QVariantMap>

class CurrentUserInfo;
class KWIdentifier;

// The dictionaries the engine is started and logged in with, and the
// decoding they name.
class PlayerEngineSettings {
public:
    // The window's decoding, chosen when it loads: 2 (hardware) when the
    // configuration allows it and the system is newer than "10.7.9", else 0.
    static int windowCodecType(bool hardDecodeEnabled, const QString& systemVersion);

    // The decoding an instance starts with: local files and H265 streams
    // decode in software; `changed` when that differs from the window's.
    struct Codec {
        int codec = 0;
        bool changed = false;
    };
    static Codec effectiveCodec(int windowCodec, bool localFile, bool h265Selected);

    struct Values {
        int customBitStream = 0;  // 0: adaptive
        int volume = 100;         // 0-100
        int videoScale = 0;
        int codec = 0;
        bool skipTitleTrailer = true;
    };
    // {"env": ..., "settings": ...} for Initialize.
    static QVariantMap dictionary(const KWIdentifier& identity, const QString& deviceId, const Values& values);

    // The login dictionary of `user` ("is_login", "is_member", "user_type",
    // "passport_id", "passport_cookie").
    static QVariantMap loginDictionary(const CurrentUserInfo* user, bool signedIn);
};
