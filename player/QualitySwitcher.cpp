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
    case 4: return QStringLiteral("超清720p");
    case 5: return QStringLiteral("1080p");
    case 10: return QStringLiteral("4K");
    case 96: return QStringLiteral("极速");
    default: return std::nullopt;
    }
}

std::optional<QString> QualitySwitcher::buttonTitle(int current, const QVariantList& cloudList) {
    if (cloudList.isEmpty()) return builtInName(current);
    if (current == 0) return std::nullopt;
    for (const QVariant& entry : cloudList) {
        const QVariantMap item = entry.toMap();
        bool ok = false;
        const int value = item.value(QStringLiteral("value")).toInt(&ok);
        if (ok && value == current) return item.value(QStringLiteral("name")).toString();
    }
    return std::nullopt;
}

QByteArray QualitySwitcher::changeResolutionMessage(int bitStream) { return CastMessages::changeQuality(bitStream); }

bool QualitySwitcher::answerConfirms(const QByteArray& answer) {
    const QJsonValue result =
        QJsonDocument::fromJson(answer).object().value(QStringLiteral("value")).toObject().value(QStringLiteral("result"));
    return result.toString() == QLatin1String("true");
}

void QualitySwitcher::switchBitStreams(int bitStream) {
    CastControl* link = m_hooks.casting ? m_hooks.casting() : nullptr;
    if (link && link->isCasting()) {
        const quint64 request = ++m_castRequest;
        std::weak_ptr<bool> weak = m_alive;
        link->sendRavloMessage(changeResolutionMessage(bitStream), -1,
                               [this, weak, request, bitStream](const QByteArray& answer) {
                                   if (weak.expired() || request != m_castRequest) return;
                                   if (!answerConfirms(answer) || !m_hooks.setButtonTitle) return;
                                   const QVariantList list = m_hooks.cloudBitstreams ? m_hooks.cloudBitstreams()
                                                                                     : QVariantList();
                                   for (const QVariant& entry : list) {
                                       const QVariantMap item = entry.toMap();
                                       if (item.value(QStringLiteral("value")).toInt() == bitStream) {
                                           m_hooks.setButtonTitle(item.value(QStringLiteral("name")).toString());
                                           return;
                                       }
                                   }
                               });
    } else {
        if (m_hooks.saveRawPosition) m_hooks.saveRawPosition();
        if (bitStream != kAutomatic && m_hooks.announceSwitch) m_hooks.announceSwitch(bitStream);
        if (m_hooks.hideTips) m_hooks.hideTips();
    }
    if (PlayerEngine* engine = m_hooks.engine ? m_hooks.engine() : nullptr) engine->SwitchBitStream(bitStream);
    if (m_hooks.closeQualityList) m_hooks.closeQualityList();
}
