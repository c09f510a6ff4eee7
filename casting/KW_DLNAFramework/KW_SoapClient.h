#pragma once

#include <QObject>

#include <functional>

#include "casting/KW_DLNAFramework/KW_Action.h"

class QNetworkAccessManager;
class QNetworkReply;

// Posts an action's SOAP request and reads the answer into it. Lives on the
// stack thread.
class KW_SoapClient : public QObject {
    Q_OBJECT
public:
    explicit KW_SoapClient(QObject* parent = nullptr);
    ~KW_SoapClient() override;
    // `done` gets 0, -1 for an answer that is not a valid action answer, or
    // the transfer's error (negative).
    void send(const KW_Action& action, int timeoutMs, std::function<void(int, const KW_Action&)> done);
    void abort();

private:
    QNetworkAccessManager* m_network;
};
