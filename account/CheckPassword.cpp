/*
 * Judges a password in two independent ways: a validity test that returns the first rule broken,
 * and a strength score summed from length and character classes, which is then cut into levels.
 * Both count single-character matches of expressions compiled once, when the shared instance is
 * first asked for.
 */
#include "account/CheckPassword.h"

#include "foundation/AppLog.h"

#include <cstdlib>

namespace {
// Printable ASCII but the space, the hyphen-minus and the grave accent
// ("\[-\\" is the range of the square bracket and the backslash).
const char kAllowedPattern[] = "[A-Za-z0-9_~!@#$%^&*\\(\\)_+=|<>,.\\{\\}:;\\]\\[-\\\\/?\"']";

QRegularExpression compiled(const char* pattern, const char* failure) {
    QRegularExpression expression(QString::fromLatin1(pattern));
    if (!expression.isValid()) qCWarning(lcApp).noquote() << failure << expression.errorString();
    return expression;
}

int countMatches(const QRegularExpression& expression, const QString& text) {
    int count = 0;
    auto it = expression.globalMatch(text);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}
}  // namespace

CheckPassword& CheckPassword::sharedCheckPassword() {
    static CheckPassword instance;
    return instance;
}

CheckPassword::CheckPassword()
    : m_allowed(compiled(kAllowedPattern, "invalidate regularexpression error :")),
      m_digit(compiled("[0-9]", "invalidate digital regularexpression :")),
      m_lower(compiled("[a-z]", "invalidate lowerAlphabet regularexpression :")),
      m_upper(compiled("[A-Z]", "invalidate upperAlphabet regularexpression :")) {}

unsigned CheckPassword::getPasswordStrengthScore(const QString& password) const {
    const int n = int(password.size());
    const int d = countMatches(m_digit, password);
    const int l = countMatches(m_lower, password);
    const int u = countMatches(m_upper, password);
    // What is neither digit nor ASCII letter, non-ASCII characters included. The three classes are
    // disjoint, so this cannot go below 0.
    const int o = n - d - l - u;
    // Length, letters, digits, others and their mix each add at most one amount. "Passw0rd!" has 9
    // characters: 5 for length, 20 for both cases, 10 for one digit, 10 for one other, 5 for all
    // four kinds, so 50 and level 2. The highest sum is 95.
    unsigned score = 0;
    if (n >= 16) score += 25;
    else if (n >= 11) score += 10;
    else if (n >= 6) score += 5;
    if (l && u) score += 20;
    else if (l || u) score += 10;
    if (d >= 3) score += 20;
    else if (d >= 1) score += 10;
    if (o >= 2) score += 25;
    else if (o == 1) score += 10;
    if (d && l && u && o) score += 5;
    else if (d && o && (l || u)) score += 3;
    else if (d && (l || u)) score += 2;
    return score;
}

unsigned CheckPassword::getPasswordStrengthLevel(const QString& password) const {
    const unsigned score = getPasswordStrengthScore(password);
    if (score >= 70) return 3;
    if (score > 40) return 2;
    return 1;
}

unsigned CheckPassword::getPasswordTip(const QString& password) const {
    // Each match is one character, so a count short of the length means a character outside the
    // set. An empty password passes here (0 of 0) and fails on length.
    if (countMatches(m_allowed, password) != password.size()) {
        qCInfo(lcApp) << "password invalidate";
        return InvalidCharacter;
    }
    if (password.size() < 8 || password.size() > 20) {
        qCInfo(lcApp) << "password length limit";
        return BadLength;
    }
    // One step of more than 1 between neighbouring bytes is enough to pass. "abcdefgh" and
    // "aabbccdd" are too simple; "abcdabcd" passes, as "d" to "a" is a step of 3.
    const QByteArray bytes = password.toUtf8();
    for (int i = 1; i < bytes.size(); ++i) {
        if (std::abs(int(static_cast<signed char>(bytes[i])) - int(static_cast<signed char>(bytes[i - 1]))) > 1) {
            return Valid;
        }
    }
    qCInfo(lcApp) << "password too simple";
    return TooSimple;
}

unsigned CheckPassword::tipTypeForValidity(unsigned code) {
    switch (code) {
    case InvalidCharacter: return 4;
    case BadLength: return 5;
    case TooSimple: return 6;
    default: return 0;
    }
}
