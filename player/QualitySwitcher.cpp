/*
 * Switches the bit stream and works out the names shown for it. While casting, switchBitStreams()
 * sends the television a message and changes the button title once the answer confirms the switch;
 * otherwise it saves the position, announces the choice and hides the tips. Both ways end by
 * telling the local engine and closing the quality list. An unset hook is skipped.
 */
#include "player/QualitySwitcher.h"

#include "player/CastControl.h"
#include "player/CastMessages.h"
#include "player/PlayerEngine.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

std::optional<QString> QualitySwitcher::builtInName(int bitStream) {
    switch (bitStream) {
    case 1: return QStringLiteral("流畅");
    case 2: return QStringLiteral("高清");
    case 3: return QStringLiteral("超清");
    case 4: return QStringLiteral("超清720P");
    case 5: return QStringLiteral("1080P");
    case 10: return QStringLiteral("4K");
    case 96: return QStringLiteral("极速");
    default: return std::nullopt;
    }
}

std::optional<int> QualitySwitcher::cloudEntryValue(const QVariant& entry) {
    if (entry.typeId() != QMetaType::QVariantMap) return std::nullopt;
    bool ok = false;
    const int value = entry.toMap().value(QStringLiteral("value")).toInt(&ok);
    // A missing or unreadable value converts to 0, so without this test it would pass for bit
    // stream 0.
    if (!ok) return std::nullopt;
    return value;
}

namespace {

std::optional<QVariantMap> cloudEntry(int bitStream, const QVariantList& cloudList) {
    for (const QVariant& entry : cloudList) {
        // An empty optional equals no number, so malformed entries are passed over; of two entries
        // with the same value the first wins.
        if (QualitySwitcher::cloudEntryValue(entry) == bitStream) return entry.toMap();
    }
    return std::nullopt;
}

}  // namespace

std::optional<QString> QualitySwitcher::cloudName(int bitStream, const QVariantList& cloudList) {
    const std::optional<QVariantMap> entry = cloudEntry(bitStream, cloudList);
    if (!entry) return std::nullopt;
    // An entry without a name gives an empty string, not nullopt.
    return entry->value(QStringLiteral("name")).toString();
}

std::optional<QString> QualitySwitcher::cloudType(int bitStream, const QVariantList& cloudList) {
    const std::optional<QVariantMap> entry = cloudEntry(bitStream, cloudList);
    if (!entry) return std::nullopt;
    return entry->value(QStringLiteral("type")).toString();
}

std::optional<QString> QualitySwitcher::buttonTitle(int current, const QVariantList& cloudList) {
    if (cloudList.isEmpty()) return builtInName(current);
    // With a cloud list present there is no falling back to the built-in names: 0 or an unlisted
    // id gives no title.
    if (current == 0) return std::nullopt;
    return cloudName(current, cloudList);
}

QByteArray QualitySwitcher::changeResolutionMessage(int bitStream) { return CastMessages::changeQuality(bitStream); }

bool QualitySwitcher::answerConfirms(const QByteArray& answer) {
    // Broken JSON or a missing level turns into an empty object, and in the end into an empty
    // string, so it counts as no. The result must be the string "true"; a JSON boolean does not
    // match.
    const QJsonValue result =
        QJsonDocument::fromJson(answer).object().value(QStringLiteral("value")).toObject().value(QStringLiteral("result"));
    return result.toString() == QLatin1String("true");
}

void QualitySwitcher::switchBitStreams(int bitStream) {
    CastControl* link = m_hooks.casting ? m_hooks.casting() : nullptr;
    if (link && link->isCasting()) {
        // Two quick switches take numbers 1 and 2; when the answer to 1 arrives, 1 differs from
        // m_castRequest and it is dropped.
        const quint64 request = ++m_castRequest;
        std::weak_ptr<bool> weak = m_alive;
        link->sendRavloMessage(changeResolutionMessage(bitStream), -1,
                               [this, weak, request, bitStream](const QByteArray& answer) {
                                   // The expiry test must come first, since m_castRequest belongs
                                   // to an object that may be gone.
                                   if (weak.expired() || request != m_castRequest) return;
                                   if (!answerConfirms(answer) || !m_hooks.setButtonTitle) return;
                                   const QVariantList list = m_hooks.cloudBitstreams ? m_hooks.cloudBitstreams()
                                                                                     : QVariantList();
                                   if (const std::optional<QString> name = cloudName(bitStream, list)) {
                                       m_hooks.setButtonTitle(*name);
                                   }
                               });
    } else {
        // Saved before SwitchBitStream() below, so the position is still that of the old stream.
        if (m_hooks.saveRawPosition) m_hooks.saveRawPosition();
        if (bitStream != kAutomatic && m_hooks.announceSwitch) m_hooks.announceSwitch(bitStream);
        if (m_hooks.hideTips) m_hooks.hideTips();
    }
    if (PlayerEngine* engine = m_hooks.engine ? m_hooks.engine() : nullptr) engine->SwitchBitStream(bitStream);
    if (m_hooks.closeQualityList) m_hooks.closeQualityList();
}
