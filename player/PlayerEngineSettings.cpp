/*
 * Works out the values the playback engine is given: the codec, the start-up dictionary and the
 * login dictionary. The methods keep no state, so each result follows from the arguments alone.
 * The codec in the start-up dictionary is the one the caller puts in `values`; it is not worked
 * out again there.
 */
#include "player/PlayerEngineSettings.h"

#include "foundation/KWIdentifier.h"
#include "foundation/UserInfo.h"
#include "foundation/Extensions.h"

// The comparison is strict: a result of 0 or below gives codec 0 even with hardware decoding
// enabled.
int PlayerEngineSettings::windowCodecType(bool hardDecodeEnabled, const QString& systemVersion) {
    return hardDecodeEnabled && dotStringCompare(systemVersion, QStringLiteral("10.7.9")) > 0 ? 2 : 0;
}

// The flag tells whether the window's codec was overridden. Codec 2 with a local file gives {0,
// true}; codec 0 gives {0, false}, as there was nothing to change.
PlayerEngineSettings::Codec PlayerEngineSettings::effectiveCodec(int windowCodec, bool localFile, bool h265Selected) {
    if ((localFile || h265Selected) && windowCodec != 0) return {0, true};
    return {windowCodec, false};
}

QVariantMap PlayerEngineSettings::dictionary(const KWIdentifier& identity, const QString& deviceId,
                                             const Values& values) {
    QVariantMap env;
    env.insert(QStringLiteral("brand"), 1);
    env.insert(QStringLiteral("platform"), 1);
    env.insert(QStringLiteral("p1_id"), 115);
    env.insert(QStringLiteral("version"), identity.kwVersion());
    env.insert(QStringLiteral("os"), QStringLiteral("osx%1").arg(identity.getSystemVersion()));
    env.insert(QStringLiteral("p2_id"), QStringLiteral("3000"));
    env.insert(QStringLiteral("device_id"), deviceId);
    env.insert(QStringLiteral("tessal_user_id"), deviceId);
    env.insert(QStringLiteral("uaa_user_id"), deviceId);

    QVariantMap settings;
    // A custom bit stream of 0 means adaptive: the "bitstream" key is left out and
    // "adaptive_bitstream" is true. A value of 4 writes 4 and turns adaptive off.
    if (values.customBitStream != 0) settings.insert(QStringLiteral("bitstream"), uint(values.customBitStream));
    settings.insert(QStringLiteral("adaptive_bitstream"), values.customBitStream == 0);
    // Mute follows from the volume, so 0 or less starts muted; the volume itself is written
    // unchanged to both channels.
    settings.insert(QStringLiteral("mute"), values.volume <= 0);
    settings.insert(QStringLiteral("volume_left"), values.volume);
    settings.insert(QStringLiteral("volume_right"), values.volume);
    settings.insert(QStringLiteral("scale"), uint(values.videoScale));
    settings.insert(QStringLiteral("codec_type"), uint(values.codec));
    settings.insert(QStringLiteral("skip_titles"), values.skipTitleTrailer);
    settings.insert(QStringLiteral("skip_trailer"), values.skipTitleTrailer);
    return {{QStringLiteral("env"), env}, {QStringLiteral("settings"), settings}};
}

QVariantMap PlayerEngineSettings::loginDictionary(const CurrentUserInfo* user, bool signedIn) {
    const bool member = user && user->isMember();
    // Stays 0 for non-members and for pairs not matched below: status "1" with type "4" gives 1,
    // with type "3" gives 2, with type "2" it remains 0.
    int userType = 0;
    if (member) {
        const QString status = user->vipStatus().value_or(QString());
        const QString type = user->vipType().value_or(QString());
        if (status == QLatin1String("1")) {
            if (type == QLatin1String("1") || type == QLatin1String("4")) {
                userType = 1;
            } else if (type == QLatin1String("3")) {
                userType = 2;
            }
        } else if (status == QLatin1String("0") || status == QLatin1String("2")) {
            // For these two statuses the type plays no part.
            userType = 2;
        }
    }
    QVariantMap info;
    info.insert(QStringLiteral("is_login"), signedIn);
    info.insert(QStringLiteral("is_member"), member);
    info.insert(QStringLiteral("user_type"), userType);
    // Signed out, both passport keys are present but blank, while the member fields above still
    // follow `user`.
    if (!signedIn) {
        info.insert(QStringLiteral("passport_id"), QString());
        info.insert(QStringLiteral("passport_cookie"), QString());
        return info;
    }
    const std::optional<QString> userId = user ? user->userId() : std::nullopt;
    // Signed in without a user id, the passport keys are left out altogether, and a cookie is not
    // sent without its id.
    if (!userId) return info;
    info.insert(QStringLiteral("passport_id"), *userId);
    if (const std::optional<QString> cookie = user->authcookie()) {
        info.insert(QStringLiteral("passport_cookie"), *cookie);
    }
    return info;
}
