#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What a launch asks of the program: addresses of its own URL scheme and
// local files, classified once, in the program that serves them (this
// launch's own command line, or a later launch's hand-over, which carries
// the arguments as they were given and the folder they were given in).
struct OpenRequest {
    enum class Kind {
        Address,    // "ravlo://" in any letter case
        LocalFile,  // an absolute path ("file:" addresses of this machine included)
        Foreign,    // an address of another scheme ("http://..."): refused
        Refused,    // neither a file nor an address this program opens; `reason` says why
    };
    Kind kind = Kind::LocalFile;
    QString text;    // the address, the file's absolute path, or the refused argument
    QString reason;  // for Refused

    bool operator==(const OpenRequest&) const = default;
};

class LaunchRequest {
public:
    static const QString kScheme;

    // This launch's command line: the program name left out (the toolkit has
    // taken its own switches out already).
    static LaunchRequest fromCommandLine(const QStringList& arguments, const QString& workingDirectory);
    // Arguments as given to a launch, relative names read from
    // `workingDirectory` (the current one when empty). A name starting with
    // "-" is a switch this program does not have, unless it comes after "--".
    static LaunchRequest fromArguments(const QStringList& arguments, const QString& workingDirectory = QString());

    const QList<OpenRequest>& requests() const { return m_requests; }
    // Empty (or blank) arguments, left out.
    int emptyArguments() const { return m_emptyArguments; }
    // A launch that asks for nothing: the program is only brought forward.
    bool isEmpty() const { return m_requests.isEmpty(); }

private:
    static OpenRequest classify(const QString& argument, const QString& workingDirectory);
    static OpenRequest classifyFileAddress(const QString& address);

    QList<OpenRequest> m_requests;
    int m_emptyArguments = 0;
};
