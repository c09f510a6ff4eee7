/*
 * Keeps named settings in one property-list file and goes back to that file on every call, so no
 * value is cached between calls. Reads pass through readPlist, which hands out the root dictionary
 * or nothing; a change loads that dictionary, edits the copy and writes it back whole through
 * writeToPlist. Construction runs initPlist first, which keeps a usable file, moves a damaged one
 * aside and creates an empty one where none is left. The mutex is recursive because the changing
 * methods hold it across read, edit and write while the helpers they call lock it again.
 */
#include "foundation/DataStorage.h"

#include "foundation/AppLog.h"
#include "platform/DamagedFile.h"
#include "platform/PropertyList.h"
#include "foundation/Utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr int kOwnerOnly = 0600;
}

DataStorage& DataStorage::sharedInstance() {
    static DataStorage* instance = new DataStorage();  // never freed
    return *instance;
}

DataStorage::DataStorage() : m_savePath(defaultPath()) { initPlist(); }

DataStorage::DataStorage(const QString& savePath) : m_savePath(savePath) { initPlist(); }

QString DataStorage::defaultPath() { return Utils::ZvdDocumentPath() + QStringLiteral("appData.plist"); }

// Reads m_savePath without locking, so callers must already hold the mutex. An empty path stands
// for the default file.
QString DataStorage::effectivePath() const { return m_savePath.isEmpty() ? defaultPath() : m_savePath; }

QString DataStorage::savePath() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_savePath;
}

// The text is used as the path of the file itself, not of a folder. Nothing is created, moved or
// checked here; the next read or write simply goes to the new path.
void DataStorage::setSaveFolderPath(const QString& path) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_savePath = path;
}

// Unlike savePath, this stores the default in m_savePath when no path is set, so a later savePath
// returns it too.
QString DataStorage::getPlistPath() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_savePath.isEmpty()) m_savePath = defaultPath();
    return m_savePath;
}

bool DataStorage::isPlistFileExists() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const bool exists = QFileInfo::exists(effectivePath());
    qCDebug(lcApp) << (exists ? "exist" : "not exist");
    return exists;
}

// Why the file at `path` cannot serve as the store; empty when it can: an
// empty file (as made here) or a dictionary.
QString DataStorage::damageOf(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile()) return QStringLiteral("not a file");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("cannot be read: %1").arg(file.errorString());
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty()) return {};
    const std::optional<QVariant> root = PropertyList::fromXml(bytes);
    if (!root || root->typeId() != QMetaType::QVariantMap) return QStringLiteral("not a property-list dictionary");
    return {};
}

void DataStorage::initPlist() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const QString path = effectivePath();
    const QFileInfo info(path);
    // The link test also catches a symbolic link whose target is gone: exists() is false for it,
    // yet the exclusive create below would fail on it.
    if (info.exists() || info.isSymLink()) {
        // A damaged file would leave every reading empty and every write
        // refused; a fresh one takes its place and the old one is kept.
        const QString damage = damageOf(path);
        if (damage.isEmpty()) {
            // Made empty here and never written since, or emptied (then its settings are gone): named either way.
            if (info.isFile() && info.size() == 0) qCInfo(lcApp).noquote() << path << "is empty: no settings read from it";
            return;
        }
        // An empty result is taken as a failed move: the file stays where it is and no fresh one
        // is made.
        if (DamagedFile::moveAside(path, damage).isEmpty()) return;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Created owner-only from the start: the file will hold the cookie.
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL makes the call fail when something already stands at the path, so a file that
    // appeared since the check is neither opened nor replaced.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kOwnerOnly);
    if (fd < 0) {
        qCWarning(lcApp) << "cannot create the settings file";
        return;
    }
    ::close(fd);
}

// No new file is made here; the next setItemValue finds none and writes one holding just its own
// key.
void DataStorage::deletePlist() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    QFile::remove(effectivePath());
}

std::optional<QVariantMap> DataStorage::readPlist() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const std::optional<QVariant> root = PropertyList::readFile(effectivePath());
    // A root of another kind, such as an array, counts as no dictionary, just like a file that
    // cannot be parsed.
    if (!root || root->typeId() != QMetaType::QVariantMap) return std::nullopt;
    return root->toMap();
}

bool DataStorage::writeToPlist(const QVariantMap& dictionary) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const bool ok = PropertyList::writeFile(effectivePath(), dictionary, kOwnerOnly);
    if (ok) qCDebug(lcApp) << "write ok!";
    else qCWarning(lcApp) << "write error!";
    return ok;
}

bool DataStorage::generatePlist(const QVariantMap& dictionary) { return writeToPlist(dictionary); }

// The lock spans the read and the write, so a change made by another thread through this object
// cannot be lost in between. A missing or zero-byte file starts from an empty dictionary. With "a"
// stored as 1, setting "b" to 2 rewrites the file with both.
void DataStorage::setItemValue(const QVariant& value, const QString& key) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    QVariantMap dictionary;
    if (isPlistFileExists()) {
        const std::optional<QVariantMap> stored = readPlist();
        if (stored) {
            dictionary = *stored;
        } else if (QFileInfo(effectivePath()).size() > 0) {
            // Replaced by a fresh dictionary, but the damaged file is kept.
            if (DamagedFile::moveAside(effectivePath(), QStringLiteral("not a property-list dictionary")).isEmpty()) {
                // Going on would overwrite the damaged file with a dictionary holding only this
                // key, so the new value is given up instead.
                qCWarning(lcApp) << "write error!";
                return;
            }
        }
    }
    if (value.isValid()) dictionary.insert(key, value);
    else dictionary.remove(key);
    writeToPlist(dictionary);
}

void DataStorage::replaceItemValue(const QVariant& value, const QString& key) { setItemValue(value, key); }

QVariant DataStorage::itemValueForKey(const QString& key) const {
    const std::optional<QVariantMap> dictionary = readPlist();
    if (!dictionary) return QVariant();
    return dictionary->value(key);
}

bool DataStorage::isItemValueExistsForKey(const QString& key) const { return itemValueForKey(key).isValid(); }

void DataStorage::removeItemValueForKey(const QString& key) { removeItemValueForKeys({key}); }

// All the keys go in one read and one write. Without a readable dictionary nothing is written, so
// a missing file is not created and a damaged one is left alone.
void DataStorage::removeItemValueForKeys(const QStringList& keys) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::optional<QVariantMap> dictionary = readPlist();
    if (!dictionary) return;
    for (const QString& key : keys) dictionary->remove(key);
    writeToPlist(*dictionary);
}

// The file stays, holding an empty dictionary.
void DataStorage::removeAllItemValues() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!readPlist()) return;
    writeToPlist(QVariantMap());
}

int DataStorage::getItemValueCount() const {
    const std::optional<QVariantMap> dictionary = readPlist();
    return dictionary ? static_cast<int>(dictionary->size()) : 0;
}

std::optional<bool> DataStorage::boolReading(const QVariant& value) {
    if (!value.isValid()) return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return value.toLongLong() != 0 || value.toULongLong() != 0;
    case QMetaType::Double:
    case QMetaType::Float:
        // Compared as a double, so 0.5 reads true instead of being cut to 0 first.
        return value.toDouble() != 0.0;
    case QMetaType::QString:
        // A text reads as its leading integer; a leading Y or T also reads true.
        return Utils::boolReading(value.toString());
    default:
        return std::nullopt;
    }
}
