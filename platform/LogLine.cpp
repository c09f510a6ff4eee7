/*
 * Sits between Qt's logging and the previously installed message handler. Each message goes
 * through handle(), which has escaped() mask cookies, escape control characters and cut the
 * length, then passes the result to the handler kept in g_next.
 */
#include "platform/LogLine.h"

#include <QRegularExpression>
#include <QtGlobal>

#include <atomic>

namespace {

// Atomic because Qt may call the handler from any thread.
std::atomic<QtMessageHandler> g_next{nullptr};

bool isControl(char16_t c) {
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
}

void appendEscape(QString& out, char16_t c) {
    switch (c) {
    case u'\n': out += QLatin1String("\\n"); return;
    case u'\r': out += QLatin1String("\\r"); return;
    case u'\t': out += QLatin1String("\\t"); return;
    default: break;
    }
    if (c <= 0xff) out += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
    else out += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
}

// The session cookie in an address (plain or percent-encoded, as Qt's own
// messages about an address give it) never reaches the log.
QString withoutCookies(const QString& message) {
    if (!message.contains(QLatin1String("authcookie"), Qt::CaseInsensitive)) return message;
    // The value ends at a separator, plain or as %26: "authcookie=abc&x=1" becomes
    // "authcookie=***&x=1".
    static const QRegularExpression cookie(QStringLiteral("(authcookie(?:=|%3D))(?:(?!%26)[^&\\s\"'#<>])+"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString out = message;
    out.replace(cookie, QStringLiteral("\\1***"));
    return out;
}

void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (QtMessageHandler next = g_next.load()) next(type, context, LogLine::escaped(message));
}

}  // namespace

QString LogLine::escaped(const QString& raw) {
    // Masking comes before escaping, while a newline is still whitespace that ends the cookie
    // value.
    const QString message = withoutCookies(raw);
    QString out;
    out.reserve(std::min(message.size(), kMaxCharacters) + 16);
    qsizetype i = 0;
    // The limit is tested before each append, so a final escape can run a few characters past it.
    for (; i < message.size() && out.size() < kMaxCharacters; ++i) {
        const char16_t c = message.at(i).unicode();
        if (isControl(c)) appendEscape(out, c);
        else out += QChar(c);
    }
    if (i < message.size()) out += QStringLiteral("... (%1 more characters)").arg(message.size() - i);
    return out;
}

void LogLine::install() {
    QtMessageHandler previous = qInstallMessageHandler(handle);
    // On a repeated install the previous handler is handle() itself; storing it would make
    // handle() call itself without end.
    if (previous != handle) g_next.store(previous);
}
