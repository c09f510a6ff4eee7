#pragma once

// The contract of the service simulator: an endpoint's reply, as the client
// that sent the request got it, holds the fields the design names.

#include "tests/support/ServiceSimulator.h"
#include "tests/support/TestEnvironment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace contract {

// Where `path` ("a.b", "list[]" for every element of a non-empty array, "*"
// for every member of a non-empty object) finds nothing in `value`.
inline void missingAt(const QJsonValue& value, const QStringList& steps, const QString& done, QStringList& missing) {
    if (steps.isEmpty()) {
        if (value.isUndefined()) missing << done;
        return;
    }
    QString step = steps.first();
    const QStringList rest = steps.mid(1);
    const QString here = done.isEmpty() ? step : done + "." + step;
    if (step == "*") {
        const QJsonObject o = value.toObject();
        if (o.isEmpty()) missing << here;
        for (auto it = o.begin(); it != o.end(); ++it) missingAt(it.value(), rest, done + "." + it.key(), missing);
        return;
    }
    const bool each = step.endsWith("[]");
    if (each) step.chop(2);
    const QJsonValue member = step.isEmpty() ? value : value.toObject().value(step);
    if (!each) {
        if (member.isUndefined()) missing << here;
        else missingAt(member, rest, here, missing);
        return;
    }
    const QJsonArray list = member.toArray();
    if (list.isEmpty()) missing << here;
    for (int i = 0; i < list.size(); ++i) missingAt(list.at(i), rest, here.chopped(2) + "[" + QString::number(i) + "]", missing);
}

// The JSON of a reply, with a script assignment ("var name=") in front of it cut off.
inline QJsonValue replyJson(const QByteArray& body) {
    QByteArray text = body.trimmed();
    if (text.startsWith("var ")) text = text.mid(text.indexOf('=') + 1);
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    if (doc.isObject()) return doc.object();
    if (doc.isArray()) return doc.array();
    return QJsonValue::Undefined;
}

struct Endpoint {
    const char* name;
    const char* method;
    const char* path;  // a pattern for the request path
    QStringList fields;
    // Calls the client; true when its own reading of the reply gave a result.
    std::function<bool()> read;
};

// One endpoint: the client reads the reply, and the reply holds the design's fields.
inline void check(ServiceSimulator& sim, const Endpoint& e) {
    SCOPED_TRACE(e.name);
    sim.clearRequests();
    ASSERT_TRUE(e.read()) << "the client's reading gave nothing";
    const QRegularExpression pattern(QString("^") + e.path + "$");
    std::optional<SimExchange> found;
    for (const SimExchange& x : sim.exchanges())
        if (x.request.method == e.method && pattern.match(x.request.path).hasMatch()) found = x;
    ASSERT_TRUE(found) << "no " << e.method << " request to " << e.path;
    EXPECT_EQ(found->status, 200);
    const QJsonValue json = replyJson(found->body);
    ASSERT_FALSE(json.isUndefined()) << found->body.left(200).toStdString();
    QStringList missing;
    for (const QString& field : e.fields) missingAt(json, field.split('.'), QString(), missing);
    EXPECT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString();
}

// A request the client sends without reading much of its answer (an upload,
// a removal, an event): what reaches the simulator carries the design's keys.
struct Upload {
    const char* name;
    const char* method;
    const char* path;  // a pattern for the request path
    // Parameters (query or form) and their values; the value `kAny` asks
    // only that the key is there with a value that is not empty.
    QMap<QString, QString> params;
    // Keys the request must not carry.
    QStringList absent;
    // Makes the client send it.
    std::function<void()> send;
    // What the client reads of the answer, as Endpoint's fields.
    QStringList replyFields = {};
};

inline const QString kAny = QStringLiteral("*");

// `sentOut`, when given, gets the request as the simulator received it.
inline void check(ServiceSimulator& sim, const Upload& u, SimRequest* sentOut = nullptr, int timeoutMs = 10000) {
    SCOPED_TRACE(u.name);
    sim.clearRequests();
    u.send();
    const QRegularExpression pattern(QString("^") + u.path + "$");
    std::optional<SimExchange> found;
    const bool arrived = waitFor([&] {
        for (const SimExchange& x : sim.exchanges()) {
            if (x.request.method == u.method && pattern.match(x.request.path).hasMatch()) {
                found = x;
                return true;
            }
        }
        return false;
    }, timeoutMs);
    ASSERT_TRUE(arrived) << "no " << u.method << " request to " << u.path;
    EXPECT_EQ(found->status, 200);
    if (sentOut) *sentOut = found->request;
    const QMap<QString, QString>& sent = found->request.params;
    for (auto it = u.params.begin(); it != u.params.end(); ++it) {
        if (!sent.contains(it.key()) || (it.value() == kAny && sent.value(it.key()).isEmpty())) {
            ADD_FAILURE() << "no \"" << it.key().toStdString() << "\" in " << found->request.target().toStdString();
        } else if (it.value() != kAny) {
            EXPECT_EQ(sent.value(it.key()).toStdString(), it.value().toStdString()) << it.key().toStdString();
        }
    }
    for (const QString& key : u.absent) EXPECT_FALSE(sent.contains(key)) << key.toStdString();
    if (u.replyFields.isEmpty()) return;
    const QJsonValue json = replyJson(found->body);
    ASSERT_FALSE(json.isUndefined()) << found->body.left(200).toStdString();
    QStringList missing;
    for (const QString& field : u.replyFields) missingAt(json, field.split('.'), QString(), missing);
    EXPECT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString();
}

}  // namespace contract
