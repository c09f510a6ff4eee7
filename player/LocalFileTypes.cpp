/*
 * Decides from the name alone whether a local file counts as a video or a subtitle, and supplies
 * the open panel's filter and start folder. One extension list serves both the video check and the
 * filter, so a type added there reaches both. File contents are not opened.
 */
#include "player/LocalFileTypes.h"

#include <QDir>
#include <QFileInfo>

namespace LocalFileTypes {

namespace {

// The extension after the last dot of the file name; a leading dot alone
// (".mp4") names a hidden file, not a type.
QString extensionOf(const QString& path) {
    // Cutting the folders off first keeps a dot in a folder name from counting: "/v1.2/clip" has
    // no extension. "a.b.MKV" gives "MKV", and "clip." gives an empty string.
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0) return QString();
    return name.mid(dot + 1);
}

}  // namespace

const QStringList& videoExtensions() {
    // Entries must be lower case without a dot, since the filter adds "*." and the upper-case twin
    // itself.
    static const QStringList kTypes = {
        QStringLiteral("mp4"), QStringLiteral("3gp"), QStringLiteral("asf"),  QStringLiteral("avi"),
        QStringLiteral("flv"), QStringLiteral("m4v"), QStringLiteral("mov"),  QStringLiteral("mpg"),
        QStringLiteral("mpeg"), QStringLiteral("qt"), QStringLiteral("rm"),   QStringLiteral("ts"),
        QStringLiteral("wmv"), QStringLiteral("f4v"), QStringLiteral("3g2"),  QStringLiteral("mpe"),
        QStringLiteral("m1v"), QStringLiteral("rmvb"), QStringLiteral("mkv"), QStringLiteral("m2t"),
        QStringLiteral("vob"),
    };
    return kTypes;
}

QString videoNameFilter() {
    QStringList patterns;
    // Each type yields two patterns side by side: "*.mp4 *.MP4 *.3gp *.3GP" and so on.
    for (const QString& type : videoExtensions()) {
        patterns << QStringLiteral("*.") + type;
        // The dialog matches case-sensitively on Linux.
        patterns << QStringLiteral("*.") + type.toUpper();
    }
    return patterns.join(QLatin1Char(' '));
}

QString openPanelStartFolder(const QString& lastChosen) {
    return !lastChosen.isEmpty() ? lastChosen : QDir::homePath() + QStringLiteral("/Downloads/");
}

bool isVideoFile(const QString& path) {
    const QString extension = extensionOf(path);
    return !extension.isEmpty() && videoExtensions().contains(extension, Qt::CaseInsensitive);
}

bool isSubtitleFile(const QString& path) {
    return extensionOf(path).compare(QLatin1String("srt"), Qt::CaseInsensitive) == 0;
}

}  // namespace LocalFileTypes
