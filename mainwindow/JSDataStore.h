#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <mutex>
#include <optional>

// What the local pages keep between runs ("JSPlist.bin"). Pages write plain
// values only: a bounded number of short keys, each a text, a number or a
// flag, and a bounded total, so a page cannot fill the disk or hand the
// property list a shape its readers do not expect. A file read back is held to
// the same limits.
class JSDataStore {
public:
    static constexpr int kMaxKeys = 100;
    static constexpr int kMaxKeyLength = 64;
    static constexpr int kMaxTextLength = 4096;
    static constexpr int kMaxTotalBytes = 64 * 1024;

    enum class Refusal { None, BadKey, BadType, TooLong, TooManyKeys, TooLarge };

    // Sets (or with an invalid or null value removes) one value; the store is
    // unchanged when the value is refused.
    Refusal setValue(const QString& key, const QVariant& value);
    std::optional<QVariant> value(const QString& key) const;
    QVariantMap values() const;

    // Replaces the contents with what of `values` keeps to the limits.
    void replace(const QVariantMap& values);

    static QString describe(Refusal refusal);

private:
    static bool isValidKey(const QString& key);
    static std::optional<QVariant> normalised(const QVariant& value, Refusal* refusal);
    static int sizeOf(const QString& key, const QVariant& value);
    int totalBytesLocked() const;

    mutable std::mutex m_mutex;
    QVariantMap m_values;
};
