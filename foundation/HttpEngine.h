#pragma once

#include "platform/HttpClient.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>

// Base of the service clients: GET requests for full addresses on the HTTP
// client's shared queue, answered on the main thread. Only fresh answers reach
// the handlers; one served from a local cache is dropped.
class HttpEngine : public QObject {
public:
    using ResponseHandler = std::function<void(const HttpResponse&)>;

    explicit HttpEngine(QObject* parent = nullptr);

    // A transfer failure or an HTTP error status.
    static bool isFailure(const HttpResponse& response);
    // One line for the log: the transfer error with its code, or the status.
    static QString errorText(const HttpResponse& response);

protected:
    // `onAnswer` gets fresh replies with a success status, `onFailure` the
    // failures. Main thread only; null when the client refused the address
    // (`onFailure` then runs later).
    QPointer<HttpOperation> enqueueGet(const QUrl& url, ResponseHandler onAnswer, ResponseHandler onFailure);

    // The transport under enqueueGet.
    virtual HttpOperation* sendRequest(const HttpRequest& request, HttpClient::Completion done);
};
