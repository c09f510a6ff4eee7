/*
 * Moves an unreadable file out of the way by renaming it to the first free aside name, then takes
 * its companion files along under the same new stem. The number of aside names is capped, and once
 * all are taken the damaged file stays where it is.
 */
#include "platform/DamagedFile.h"

#include "platform/Log.h"

#include <QFile>
#include <QFileInfo>

namespace {

// A file that is damaged at every start would otherwise fill the folder.
constexpr int kMaxAsideCopies = 20;

}  // namespace

QString DamagedFile::asidePath(const QString& path) {
    QString aside = path + QStringLiteral(".corrupt");
    // The symlink test catches a dangling link, which exists() reports as absent. With the limit
    // at 20 the names tried are ".corrupt", then ".2.corrupt" to ".20.corrupt".
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n) {
        if (n > kMaxAsideCopies) return {};
        aside = QStringLiteral("%1.%2.corrupt").arg(path).arg(n);
    }
    return aside;
}

QString DamagedFile::moveAside(const QString& path, const QString& reason, const QStringList& companionSuffixes) {
    const QString aside = asidePath(path);
    if (aside.isEmpty()) {
        qCWarning(lcPlatform).noquote() << "damaged file" << path << "(" << reason << ") left in place:"
                                        << kMaxAsideCopies << "damaged copies are kept already";
        return {};
    }
    // A rename keeps the bytes as they are and cannot half-succeed.
    if (!QFile::rename(path, aside)) {
        qCWarning(lcPlatform).noquote() << "damaged file" << path << "(" << reason << ") cannot be moved aside";
        return {};
    }
    for (const QString& suffix : companionSuffixes) {
        // A companion that stays behind is only logged, since the main file has already moved.
        if (QFileInfo::exists(path + suffix) && !QFile::rename(path + suffix, aside + suffix)) {
            qCWarning(lcPlatform).noquote() << "cannot move" << path + suffix << "beside" << aside;
        }
    }
    qCWarning(lcPlatform).noquote() << "damaged file" << path << "(" << reason << ") kept as" << aside;
    return aside;
}
