#pragma once

#include <QString>
#include <QStringList>

// A store or settings file that no longer reads is kept beside its place
// before a fresh one takes the name: the user's data is never deleted, and
// someone can still recover what was in it.
namespace DamagedFile {

// The name `path` is kept under: "<path>.corrupt", or "<path>.<n>.corrupt"
// (n from 2) when earlier copies are already there.
QString asidePath(const QString& path);

// Renames `path` to its aside name, and each existing "<path><suffix>" of
// `companionSuffixes` to "<aside><suffix>", so the pieces stay together.
// Logs one warning with `reason`. The aside path, or empty when `path` could
// not be renamed (logged too; then nothing is moved and the file is left).
QString moveAside(const QString& path, const QString& reason, const QStringList& companionSuffixes = {});

}  // namespace DamagedFile
