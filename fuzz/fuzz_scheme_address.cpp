// The scheme address and the launch's arguments, as another program or a
// page may hand them over.
#include "app/LaunchRequest.h"
#include "app/OpenRequestHandler.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ensureApplication();
    // The last call splits this text at zero characters, so one input can supply several
    // arguments: "a", a zero and "b" give "a" and "b".
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));
    // Each input is tried as it stands and behind kSchemePrefix, so it need not spell out the
    // prefix itself.
    for (const QString& address : {text, OpenRequestHandler::kSchemePrefix + text}) {
        if (const std::optional<QVariantMap> dictionary = OpenRequestHandler::parseSchemeAddress(address)) {
            (void)OpenRequestHandler::basicParameterCheck(*dictionary);
            (void)OpenRequestHandler::invalidValueKey(*dictionary);
        }
        (void)OpenRequestHandler::forLog(address);
        (void)LaunchRequest::fromArguments({QStringLiteral("--"), address}, QStringLiteral("/tmp"));
    }
    (void)LaunchRequest::fromArguments(text.split(QChar(0)), QStringLiteral("/tmp"));
    return 0;
}
