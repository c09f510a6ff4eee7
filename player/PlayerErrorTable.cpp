/*
 * Turns an engine error code and a server code into the text and reaction the player shows. The
 * first matching entry of the configured list wins, and its flags are then tested in a fixed
 * order: silence, sign-in, purchase, alert. Without a matching entry the table's default text is
 * shown as an alert.
 */
#include "player/PlayerErrorTable.h"

#include <QVariantList>

PlayerErrorTable::Decision PlayerErrorTable::decide(const QVariantMap& table, qint64 code, const QString& server) {
    QVariantMap chosen;
    bool found = false;
    // List order matters: an entry without a server code matches every server, so a more specific
    // one must stand before it.
    for (const QVariant& item : table.value(QStringLiteral("error_list")).toList()) {
        const QVariantMap entry = item.toMap();
        const QString entryServer = entry.value(QStringLiteral("server_errorcode")).toString();
        if (entry.value(QStringLiteral("krel_errorcode")).toLongLong() == code &&
            (entryServer.isEmpty() || entryServer == server)) {
            chosen = entry;
            found = true;
            break;
        }
    }

    Decision decision;
    const bool hasMessage = found && chosen.contains(QStringLiteral("error_message"));
    // A text that is present but empty silences; a missing one falls back to the default below.
    if (hasMessage && chosen.value(QStringLiteral("error_message")).toString().isEmpty()) {
        decision.reaction = Reaction::Silence;
        return decision;
    }
    bool login = false;
    if (hasMessage) {
        decision.message = chosen.value(QStringLiteral("error_message")).toString();
        decision.tryAgain = chosen.value(QStringLiteral("try_again")).toBool();
        login = chosen.value(QStringLiteral("login")).toBool();
    } else {
        decision.message =
            table.value(QStringLiteral("default")).toMap().value(QStringLiteral("error_message")).toString();
    }
    if (login) {
        decision.reaction = Reaction::SignIn;
        decision.tryAgain = false;
        return decision;
    }
    // Needs no text in the entry, unlike sign-in and retry.
    if (found && chosen.value(QStringLiteral("buy_vip")).toBool()) {
        decision.reaction = Reaction::BuyVip;
        decision.tryAgain = false;
        return decision;
    }
    // Code 12 with server "0" adds only 12; with server "A5" it adds 12（A5）.
    decision.message += (server.isEmpty() || server == QLatin1String("0"))
                            ? QStringLiteral("\n错误码：%1").arg(code)
                            : QStringLiteral("\n错误码：%1（%2）").arg(code).arg(server);
    return decision;
}
