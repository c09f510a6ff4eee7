#include "platform/UserDefaults.h"

#include "platform/DamagedFile.h"
#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

namespace {

QString defaultFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           "/" MC_BUNDLE_IDENTIFIER "/UserDefaults.ini";
}

// Why the file at `path` cannot serve as the settings; empty when it can:
// missing, or text as QSettings writes it.
QString damageOf(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) return {};
    if (!info.isFile()) return QStringLiteral("not a file");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("cannot be read: %1").arg(file.errorString());
    const QByteArray bytes = file.readAll();
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') return QStringLiteral("not text");
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    [[maybe_unused]] const QString text = utf8.decode(bytes);
    if (utf8.hasError()) return QStringLiteral("not text");
    return {};
}

// A damaged file would otherwise be rewritten in place at the next save (its
// bytes lost), or leave every save refused: it is kept aside instead and a
// fresh file takes its name.
std::unique_ptr<QSettings> openSettings(const QString& filePath) {
    const QString path = filePath.isEmpty() ? defaultFilePath() : filePath;
    QString damage = damageOf(path);
    auto settings = damage.isEmpty() ? std::make_unique<QSettings>(path, QSettings::IniFormat) : nullptr;
    if (settings && settings->status() == QSettings::FormatError) {
        settings.reset();
        damage = QStringLiteral("not a settings file");
    }
    if (!settings) {
        DamagedFile::moveAside(path, damage);
        settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    }
    return settings;
}

// Values read back from the file are text: "true", "42", "0.75".
QVariant normalizedNumber(const QVariant& v) {
    if (v.typeId() == QMetaType::Bool) return v.toBool() ? 1 : 0;
    if (v.typeId() != QMetaType::QString) return v;
    const QString s = v.toString().trimmed();
    if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
        s.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0)
        return 1;
    if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 ||
        s.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0)
        return 0;
    return s;
}

}  // namespace

UserDefaults& UserDefaults::standard() {
    static UserDefaults instance{QString()};
    return instance;
}

UserDefaults::UserDefaults(const QString& filePath) : m_settings(openSettings(filePath)) {}

void UserDefaults::resetStandard(const QString& filePath) {
    // The instance itself stays, so references callers hold remain valid.
    UserDefaults& defaults = standard();
    std::lock_guard<std::mutex> lock(defaults.m_mutex);
    defaults.m_settings->sync();
    defaults.m_settings = openSettings(filePath);
}

QVariant UserDefaults::objectForKey(const QString& key) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_settings->value(key);
}

void UserDefaults::setObject(const QVariant& value, const QString& key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Setting nothing removes the key, as the other platform does.
    if (!value.isValid()) {
        if (m_settings->contains(key)) m_settings->remove(key);
        return;
    }
    // A value set again unchanged (the theme and version at every launch)
    // leaves nothing for synchronize() to write: no rewrite of the file and
    // no flush to disk on the calling thread.
    if (m_settings->value(key) == value) return;
    m_settings->setValue(key, value);
}

void UserDefaults::removeObjectForKey(const QString& key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_settings->remove(key);
}

bool UserDefaults::contains(const QString& key) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_settings->contains(key);
}

bool UserDefaults::boolForKey(const QString& key) const {
    return doubleForKey(key) != 0;
}

qint64 UserDefaults::integerForKey(const QString& key) const {
    const QVariant v = normalizedNumber(objectForKey(key));
    bool ok = false;
    const bool real = v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
    const qint64 n = real ? 0 : v.toLongLong(&ok);
    if (ok) return n;
    // "0.75" is a number too; integers truncate it.
    const double d = v.toDouble(&ok);
    return ok && d >= -9.2e18 && d <= 9.2e18 ? qint64(d) : 0;
}

double UserDefaults::doubleForKey(const QString& key) const {
    bool ok = false;
    const double d = normalizedNumber(objectForKey(key)).toDouble(&ok);
    return ok ? d : 0;
}

QString UserDefaults::stringForKey(const QString& key) const {
    const QVariant v = objectForKey(key);
    if (v.typeId() == QMetaType::QVariantMap || v.typeId() == QMetaType::QVariantList) return QString();
    return v.toString();
}

QVariantMap UserDefaults::dictionaryForKey(const QString& key) const {
    const QVariant v = objectForKey(key);
    return v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
}

bool UserDefaults::isDictionary(const QString& key) const {
    return objectForKey(key).typeId() == QMetaType::QVariantMap;
}

void UserDefaults::synchronize() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_settings->sync();
    // QSettings writes nothing while no key is set; the file exists from the
    // first run on all the same.
    const QString path = m_settings->fileName();
    if (!QFileInfo::exists(path)) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) qCWarning(lcPlatform) << "cannot create" << path;
    }
}

QString UserDefaults::filePath() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_settings->fileName();
}
