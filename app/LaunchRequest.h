#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What a launch asks of the program: addresses of its own URL scheme and
// local files, classified once where the arguments come in (this launch's
// command line, or a later launch's hand-over).
struct OpenRequest {
    enum class Kind {
        Address,    // "ravlo://" in any letter case
        LocalFile,  // an absolute path ("file://" addresses included)
        Foreign,    // an address of another scheme ("http://..."): refused
    };
    Kind kind = Kind::LocalFile;
    QString text;  // the address, or the file's absolute path

    bool operator==(const OpenRequest&) const = default;
};

class LaunchRequest {
public:
    static const QString kScheme;

    // This launch's command line: the program name and toolkit switches
    // ("-...") left out, relative paths taken from `workingDirectory`.
    static LaunchRequest fromCommandLine(const QStringList& arguments, const QString& workingDirectory);
    // Arguments handed over by another launch, as arguments() wrote them.
    static LaunchRequest fromArguments(const QStringList& arguments, const QString& workingDirectory = QString());

    const QList<OpenRequest>& requests() const { return m_requests; }
    // Empty (or blank) arguments, left out.
    int emptyArguments() const { return m_emptyArguments; }
    // A launch that asks for nothing: the program is only brought forward.
    bool isEmpty() const { return m_requests.isEmpty(); }
    // The texts a hand-over carries, in order.
    QStringList arguments() const;

private:
    static OpenRequest classify(const QString& argument, const QString& workingDirectory);

    QList<OpenRequest> m_requests;
    int m_emptyArguments = 0;
};
