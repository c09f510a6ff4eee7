/*
 * Sends GET requests through the shared HTTP client and sorts each reply to one of two handlers,
 * using isFailure to choose. Subclasses can override sendRequest to replace the transport without
 * touching that sorting.
 */
#include "foundation/HttpEngine.h"

HttpEngine::HttpEngine(QObject* parent) : QObject(parent) {}

bool HttpEngine::isFailure(const HttpResponse& response) {
    return response.transferFailed() || !response.isHttpSuccess();
}

QString HttpEngine::errorText(const HttpResponse& response) {
    if (response.transferFailed()) return QStringLiteral("%1 (%2)").arg(response.errorString).arg(response.errorCode);
    return QStringLiteral("HTTP status %1").arg(response.status);
}

HttpOperation* HttpEngine::sendRequest(const HttpRequest& request, HttpClient::Completion done) {
    return HttpClient::shared().send(request, std::move(done), this);
}

QPointer<HttpOperation> HttpEngine::enqueueGet(const QUrl& url, ResponseHandler onAnswer, ResponseHandler onFailure) {
    return sendRequest(HttpRequest::get(url), [onAnswer = std::move(onAnswer), onFailure = std::move(onFailure)](
                                    const HttpResponse& response) {
        // Tested before anything else, so a cached reply runs neither handler, whatever its
        // status. Either handler may be empty.
        if (response.fromCache) return;
        if (isFailure(response)) {
            if (onFailure) onFailure(response);
            return;
        }
        if (onAnswer) onAnswer(response);
    });
}
