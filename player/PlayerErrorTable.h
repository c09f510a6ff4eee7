#pragma once

#include <QString>
#include <QVariantMap>
#include <QtGlobal>

// What the player shows for an engine error, by the "player_error" table of
// the cloud configuration.
class PlayerErrorTable {
public:
    enum class Reaction {
        Silence,  // configured empty text: the pages handle it
        SignIn,   // close the window, ask the user to sign in
        BuyVip,   // the purchase page
        Alert,    // the error alert, with a retry when offered
    };
    struct Decision {
        Reaction reaction = Reaction::Alert;
        // The text: for an alert with its error-code line.
        QString message;
        bool tryAgain = false;
        bool operator==(const Decision&) const = default;
    };

    // `table`: the "player_error" dictionary ("error_list", "default").
    static Decision decide(const QVariantMap& table, qint64 krelErrorCode, const QString& serverCode);
};
