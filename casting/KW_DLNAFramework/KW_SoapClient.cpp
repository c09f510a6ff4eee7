/*
 * Posts an action as a SOAP request and reports through done with a code and the action: 0 for a
 * valid answer, a negative number otherwise. Each request carries its own copy of the action and
 * callback, so several can run at once.
 */
#include "casting/KW_DLNAFramework/KW_SoapClient.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include "casting/KW_DLNAFramework/KW_PrivateWire.h"

KW_SoapClient::KW_SoapClient(QObject* parent) : QObject(parent), m_network(new QNetworkAccessManager(this)) {
    // The televisions are on the local network; a proxy of the environment
    // must not carry the messages elsewhere.
    m_network->setProxy(QNetworkProxy::NoProxy);
}

KW_SoapClient::~KW_SoapClient() {
    // Done while the client is still whole, so the finished handlers of pending requests can still
    // run and report.
    abort();
}

void KW_SoapClient::send(const KW_Action& action, int timeoutMs,
                         std::function<void(int, const KW_Action&)> done) {
    const QUrl url(action.controlUrl);
    if (!url.isValid() || url.scheme() != QLatin1String("http")) {
        // Here done runs before send returns, unlike the other outcomes.
        done(-20000, action);
        return;
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/xml; charset=\"utf-8\""));
    request.setRawHeader("SOAPAction", KW_PrivateWire::soapActionHeader(action));
    request.setTransferTimeout(timeoutMs);
    // A redirect is not followed but handled as the answer, and ends as -1 unless its body is a
    // valid response.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = m_network->post(request, KW_PrivateWire::soapRequest(action));
    connect(reply, &QNetworkReply::finished, this, [reply, action, done = std::move(done)]() mutable {
        reply->deleteLater();
        const QByteArray body = reply->readAll();
        // A status of 500 is an answer too; its body decides, and a Fault gives -1.
        const bool gotAnswer = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        if (!gotAnswer) {
            // The transfer itself failed: no answer came.
            done(reply->error() == QNetworkReply::OperationCanceledError ? -20012 : -20101, action);
            return;
        }
        KW_Action answered = action;
        done(KW_PrivateWire::readSoapResponse(body, answered) ? 0 : -1, answered);
    });
}

void KW_SoapClient::abort() {
    // The list is taken first, as a callback run by abort() may send again and add a reply.
    const auto replies = m_network->findChildren<QNetworkReply*>();
    for (QNetworkReply* reply : replies)
        reply->abort();
}
