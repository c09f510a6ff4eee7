#pragma once

#include <QRegularExpression>
#include <QString>

// The password policy of new accounts: allowed characters, length, too-simple
// passwords, and a strength score with three levels. One instance per process,
// its expressions compiled once (the score runs on every keystroke).
class CheckPassword {
public:
    enum Tip : unsigned { Valid = 1, InvalidCharacter = 2, BadLength = 3, TooSimple = 4 };

    static CheckPassword& sharedCheckPassword();

    unsigned getPasswordStrengthScore(const QString& password) const;
    // 1 weak (score up to 40), 2 medium (41-69), 3 strong (70 and more).
    unsigned getPasswordStrengthLevel(const QString& password) const;
    // One of Tip, the first failing test deciding.
    unsigned getPasswordTip(const QString& password) const;
    // The registration pane's error-tip type for a validity code: 0 (no tip),
    // 4 invalid characters, 5 length, 6 too simple.
    static unsigned tipTypeForValidity(unsigned code);

private:
    CheckPassword();
    QRegularExpression m_allowed;
    QRegularExpression m_digit;
    QRegularExpression m_lower;
    QRegularExpression m_upper;
};
