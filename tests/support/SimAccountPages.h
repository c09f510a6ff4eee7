#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// The account and membership service's own web pages, as a person meets them
// in the demo: another service's sign-in page with its callback, and the
// membership order page with its payment. Texts only; the account module
// decides who is signed in.
namespace SimAccountPages {

// The other service's sign-in page for its type number; its button leads to
// the account service's callback.
QByteArray otherServiceSignIn(int type);
// The callback's body: the reply the client reads from the page's text.
QByteArray otherServiceCallback(const QString& cookie, const QString& uid, const QString& nickname);
// The membership plans the order page offers, the first chosen at first.
struct Plan {
    const char* id;    // the payment's "plan"
    const char* name;  // UTF-8
    int price;         // yuan
    int days;          // the membership's "surplus" once paid
};
const std::vector<Plan>& plans();
// The order page; `payPath` is the payment's address (with the session's
// cookie), to which the chosen plan is added as "plan".
QByteArray orderPage(const QString& nickname, const QString& payPath);
// The page after a payment of the plan named; it tells the client through its
// bridge, and its close button ends the purchase window.
QByteArray paidPage(const QString& nickname, const QString& planName);
// The order page of one paid episode; `payPath` buys it.
QByteArray videoOrderPage(const QString& payPath);
// The page after buying an episode; it tells the player through its bridge.
QByteArray videoPaidPage();
// The game site's home page for the signed-in user (a guest when unknown).
QByteArray gameSite(const QString& nickname);
// The personal centre ("/u/") of the signed-in user (a guest when unknown).
QByteArray personalCentre(const QString& nickname);
// The registration terms ("/register/protocol.php").
QByteArray termsPage();
// A page for a request the service refuses.
QByteArray refusedPage(const QString& message);

}  // namespace SimAccountPages
