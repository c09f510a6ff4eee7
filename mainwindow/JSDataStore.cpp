/*
 * Holds a mutex-guarded map of plain values within limits on key form, key count, text length and
 * total size. A new value passes the key check, normalisation, and the count and size checks
 * before the map is touched, so a refusal leaves the old contents in place. Bulk loading sends its
 * entries through the same path.
 */
#include "mainwindow/JSDataStore.h"

#include <QRegularExpression>

// The pattern is anchored at both ends, so one foreign character or an empty key fails the match.
bool JSDataStore::isValidKey(const QString& key) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_.\\-]{1,%1}").arg(kMaxKeyLength)));
    return pattern.match(key).hasMatch();
}

std::optional<QVariant> JSDataStore::normalised(const QVariant& value, Refusal* refusal) {
    *refusal = Refusal::None;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return QVariant(value.toLongLong());
    case QMetaType::Double: {
        const double d = value.toDouble();
        // NaN and the infinities drop out of the switch and are refused as BadType.
        if (qIsFinite(d)) return QVariant(d);
        break;
    }
    case QMetaType::QString:
        if (value.toString().size() <= kMaxTextLength) return value;
        *refusal = Refusal::TooLong;
        return std::nullopt;
    default:
        break;
    }
    *refusal = Refusal::BadType;
    return std::nullopt;
}

// Valid keys are ASCII, so their length is their byte count. Texts count as UTF-8 and other values
// as a flat 8: key "vol" with a number is 3 + 8 = 11.
int JSDataStore::sizeOf(const QString& key, const QVariant& value) {
    const int valueBytes = value.typeId() == QMetaType::QString ? int(value.toString().toUtf8().size()) : 8;
    return int(key.size()) + valueBytes;
}

// The caller holds m_mutex; locking here again would deadlock, as std::mutex is not recursive.
int JSDataStore::totalBytesLocked() const {
    int total = 0;
    for (auto it = m_values.constBegin(); it != m_values.constEnd(); ++it) total += sizeOf(it.key(), it.value());
    return total;
}

JSDataStore::Refusal JSDataStore::setValue(const QString& key, const QVariant& value) {
    if (!isValidKey(key)) return Refusal::BadKey;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!value.isValid() || value.isNull()) {
        m_values.remove(key);
        return Refusal::None;
    }
    Refusal refusal = Refusal::None;
    const std::optional<QVariant> kept = normalised(value, &refusal);
    if (!kept) return refusal;
    const bool isNew = !m_values.contains(key);
    // Only a new key counts against the limit, so a full store still accepts changes to its
    // existing keys.
    if (isNew && m_values.size() >= kMaxKeys) return Refusal::TooManyKeys;
    // The old entry's size is given back first: at 65530 bytes, replacing a 100-byte entry with a
    // 90-byte one gives 65520, within 65536.
    const int before = isNew ? 0 : sizeOf(key, m_values.value(key));
    if (totalBytesLocked() - before + sizeOf(key, *kept) > kMaxTotalBytes) return Refusal::TooLarge;
    m_values.insert(key, *kept);
    return Refusal::None;
}

std::optional<QVariant> JSDataStore::value(const QString& key) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd()) return std::nullopt;
    return it.value();
}

QVariantMap JSDataStore::values() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_values;
}

void JSDataStore::replace(const QVariantMap& values) {
    {
        // The lock ends with this block because setValue takes it again for each entry. Entries
        // arrive in key order, so when a limit is reached the earlier keys are the ones kept.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_values.clear();
    }
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) setValue(it.key(), it.value());
}

QString JSDataStore::describe(Refusal refusal) {
    switch (refusal) {
    case Refusal::None: return QStringLiteral("ok");
    case Refusal::BadKey: return QStringLiteral("key must be 1-%1 of A-Z a-z 0-9 _ . -").arg(kMaxKeyLength);
    case Refusal::BadType: return QStringLiteral("value must be a text, a number or a flag");
    case Refusal::TooLong: return QStringLiteral("text longer than %1 characters").arg(kMaxTextLength);
    case Refusal::TooManyKeys: return QStringLiteral("more than %1 keys").arg(kMaxKeys);
    case Refusal::TooLarge: return QStringLiteral("store larger than %1 bytes").arg(kMaxTotalBytes);
    }
    return {};
}
