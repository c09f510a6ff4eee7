#include "app/LaunchRequest.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>

namespace {

bool isScheme(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]*$"));
    return pattern.match(text).hasMatch();
}

}  // namespace

const QString LaunchRequest::kScheme = QStringLiteral("ravlo");

OpenRequest LaunchRequest::classify(const QString& argument, const QString& workingDirectory) {
    const qsizetype separator = argument.indexOf(QLatin1String("://"));
    if (separator > 0 && isScheme(argument.left(separator))) {
        // Schemes are case-insensitive.
        const QString scheme = argument.left(separator);
        if (scheme.compare(kScheme, Qt::CaseInsensitive) == 0) return {OpenRequest::Kind::Address, argument};
        if (scheme.compare(QLatin1String("file"), Qt::CaseInsensitive) == 0) {
            const QUrl url(argument);
            if (url.isLocalFile()) return {OpenRequest::Kind::LocalFile, url.toLocalFile()};
        }
        return {OpenRequest::Kind::Foreign, argument};
    }
    const QDir base(workingDirectory.isEmpty() ? QDir::currentPath() : workingDirectory);
    return {OpenRequest::Kind::LocalFile, QDir::cleanPath(base.absoluteFilePath(argument))};
}

LaunchRequest LaunchRequest::fromCommandLine(const QStringList& arguments, const QString& workingDirectory) {
    QStringList requests;
    for (const QString& argument : arguments.mid(1)) {
        if (argument.startsWith(QLatin1Char('-'))) continue;  // toolkit switches
        requests << argument;
    }
    return fromArguments(requests, workingDirectory);
}

LaunchRequest LaunchRequest::fromArguments(const QStringList& arguments, const QString& workingDirectory) {
    LaunchRequest request;
    for (const QString& argument : arguments) {
        if (argument.trimmed().isEmpty()) {
            ++request.m_emptyArguments;
            continue;
        }
        request.m_requests.append(classify(argument, workingDirectory));
    }
    return request;
}

QStringList LaunchRequest::arguments() const {
    QStringList texts;
    texts.reserve(m_requests.size());
    for (const OpenRequest& r : m_requests) texts << r.text;
    return texts;
}
