// Service replies: the envelope reading rule, then every member through the
// readers the album and video replies use.
#include "foundation/KVideo.h"
#include "foundation/Utils.h"
#include "foundation/VideosAlbumEngine.h"
#include "fuzz/FuzzInput.h"
#include "platform/NumberValues.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

void readAll(const QJsonValue& value, int depth) {
    // The outermost value has depth 0, so values down to eight levels below it are read and deeper
    // ones are skipped, which bounds the recursion.
    if (depth > 8) return;
    (void)NumberValues::numberIn(value);
    (void)NumberValues::numberIn<int>(value);
    (void)NumberValues::numberIn(value.toVariant());
    if (value.isString()) (void)Utils::integerReading(value.toString());
    if (value.isObject()) {
        // Objects at each level go to all three record readers, whatever members they hold. The
        // named copy also gives the loop below one object for both begin() and end().
        const QJsonObject object = value.toObject();
        (void)VideosAlbumEngine::createFromAlbumElement(object);
        (void)VideosAlbumEngine::createFromVarietyElement(object);
        (void)VideosAlbumEngine::createFromRecommendedElement(object);
        for (auto it = object.begin(); it != object.end(); ++it) readAll(it.value(), depth + 1);
    } else if (value.isArray()) {
        for (const QJsonValue& item : value.toArray()) readAll(item, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ensureApplication();
    const QByteArray body = fuzz::bytes(data, size);
    if (const std::optional<QJsonValue> reply = Utils::parseResponsedDataToDictionary(body)) {
        (void)Utils::isSuccessEnvelope(*reply);
        readAll(Utils::envelopeData(*reply), 0);
        readAll(*reply, 0);
    }
    // This reader starts from the raw body again and stands outside the block above, so it also
    // runs on input the envelope reader refused.
    if (const std::optional<QJsonObject> object = Utils::replyObject(body)) readAll(*object, 0);
    return 0;
}
