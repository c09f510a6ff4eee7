/*
 * Turns launch arguments into OpenRequest items, kept in the order given, without looking at the
 * disk to see whether a file exists. fromCommandLine drops the program name and passes the rest to
 * fromArguments, which counts blanks, handles "--" and switches, and sends what remains to
 * classify. That tells addresses from paths and leaves "file:" addresses to classifyFileAddress. A
 * refused argument stays in the list with its reason, so the caller can report it.
 */
#include "app/LaunchRequest.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>

namespace {

bool isScheme(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]*$"));
    return pattern.match(text).hasMatch();
}

OpenRequest refused(const QString& argument, const char* reason) {
    return {OpenRequest::Kind::Refused, argument, QString::fromLatin1(reason)};
}

}  // namespace

const QString LaunchRequest::kScheme = QStringLiteral("ravlo");

// "file:" addresses the standard way: "file:/p", "file:///p" and
// "file://localhost/p" are "/p" on this machine; a file on another host is
// not ours to open.
OpenRequest LaunchRequest::classifyFileAddress(const QString& address) {
    const QUrl url(address);
    if (!url.isValid()) return refused(address, "file refused: not a valid file address");
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        return refused(address, "file refused: on another host");
    const QString path = url.path(QUrl::FullyDecoded);
    if (path.isEmpty()) return refused(address, "file refused: the address names no file");
    // An address such as "file:p" is valid but has the relative path "p", with no folder to
    // resolve it against.
    if (!path.startsWith(QLatin1Char('/'))) return refused(address, "file refused: not an absolute path");
    if (path.contains(QChar(0))) return refused(address, "file refused: not a valid file address");
    return {OpenRequest::Kind::LocalFile, QDir::cleanPath(path), {}};
}

OpenRequest LaunchRequest::classify(const QString& argument, const QString& workingDirectory) {
    const qsizetype colon = argument.indexOf(QLatin1Char(':'));
    // A colon alone does not make an address: ":x" has nothing before it, and "./a:b" has "./a",
    // which is no scheme, so both are read as file names.
    if (colon > 0 && isScheme(argument.left(colon))) {
        // Schemes are case-insensitive.
        const QString scheme = argument.left(colon);
        if (scheme.compare(QLatin1String("file"), Qt::CaseInsensitive) == 0) return classifyFileAddress(argument);
        if (argument.mid(colon, 3) == QLatin1String("://")) {
            if (scheme.compare(kScheme, Qt::CaseInsensitive) == 0) return {OpenRequest::Kind::Address, argument, {}};
            return {OpenRequest::Kind::Foreign, argument, {}};
        }
    }
    const QDir base(workingDirectory.isEmpty() ? QDir::currentPath() : workingDirectory);
    // An absolute argument ignores the base; "../b.mp4" given in "/home/u" becomes "/home/b.mp4".
    return {OpenRequest::Kind::LocalFile, QDir::cleanPath(base.absoluteFilePath(argument)), {}};
}

LaunchRequest LaunchRequest::fromCommandLine(const QStringList& arguments, const QString& workingDirectory) {
    return fromArguments(arguments.mid(1), workingDirectory);
}

LaunchRequest LaunchRequest::fromArguments(const QStringList& arguments, const QString& workingDirectory) {
    LaunchRequest request;
    bool names = false;  // after "--" every argument is a name
    for (const QString& argument : arguments) {
        // Trimming serves this test only; a name such as " a.mp4" keeps its space.
        if (argument.trimmed().isEmpty()) {
            ++request.m_emptyArguments;
            continue;
        }
        // Only the first "--" is swallowed; a second one is taken as a file of that name.
        if (!names && argument == QLatin1String("--")) {
            names = true;
            continue;
        }
        if (!names && argument.startsWith(QLatin1Char('-'))) {
            request.m_requests.append(
                refused(argument, "argument refused: not a switch of this program (a file named so opens as \"./name\")"));
            continue;
        }
        request.m_requests.append(classify(argument, workingDirectory));
    }
    return request;
}
