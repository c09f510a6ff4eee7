#pragma once

#include "tests/support/SimModule.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

// The account service: sign-in with an RSA-encrypted password (decrypted with
// the private half of a key pair made when the simulator starts), image and
// SMS codes, QR-code tokens with their poll and the mobile app's
// confirmation, registration by phone or mail, the cookie check and the
// user's information with membership. Error codes as the service gives them:
// "P00117" wrong account or password, "P00107" wrong code, "P00105" account
// registered already, "P00102" account format, "P00104" not signed in,
// "A00005" password changed elsewhere, "A00001" QR code not confirmed yet.
class SimAccountModule : public SimModule {
public:
    struct Account {
        QString name;       // "user_name"
        QString password;   // plain
        QString cookie;
        QString uid;
        QString nickname;
        QString icon;       // face address; the simulator's own when empty
        QString phone;
        // "velm_vip_info" as served; undefined leaves it out.
        QJsonValue vipInfo = QJsonValue::Undefined;
    };

    // What the image code of every code picture reads.
    static constexpr const char* kImageCode = "ab12";
    // What every SMS code reads.
    static constexpr const char* kSmsCode = "246810";

    SimAccountModule();
    ~SimAccountModule() override;

    const char* name() const override { return "account"; }
    std::optional<SimReply> handle(const SimRequest& request, const SimContext& context) override;

    // The public half of the simulator's key, for the client's settings.
    QString publicKeyPem() const;

    void addAccount(const Account& account);
    std::optional<Account> account(const QString& name) const;
    // The service now refuses the cookie as from a changed password.
    void setPasswordChanged(const QString& cookie);
    // The last password the service decrypted from a request.
    QString lastDecryptedPassword() const;
    // Failed sign-ins before the service asks for an image code.
    void setFailuresBeforeCode(int failures);
    // Whether episode `tvId`, when paid, plays in full: to a member (by the
    // cookie) and to whoever bought it, signed in (by the cookie) or not (by
    // the device). The single-video order page ("/order/vod.action") sells it.
    bool mayWatchInFull(const QString& cookie, const QString& deviceId, const QString& tvId) const;

    // Confirms a QR token for an account, as the mobile app does.
    bool confirmToken(const QString& token, const QString& accountName);
    QString lastToken() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
