/*
 * Reads loosely typed variants as text, integer, double or bool, without keeping any state. The
 * readings first rule out a missing value, then take bools and numbers by their stored type, and
 * treat the rest as text. Text that needs interpreting as an integer or bool goes to Utils.
 */
#include "history/RecordValues.h"

#include "foundation/Utils.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace RecordValues {

namespace {

bool isNumber(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

bool isFraction(const QVariant& value) {
    return value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

// Saturates at the range of qint64 instead of overflowing.
qint64 truncated(double d) {
    if (!std::isfinite(d)) return 0;
    // The bounds lie just inside the range of qint64, about 9.223e18, because casting a double
    // outside it is undefined. So 1e19 gives the maximum, and -2.7 gives -2.
    if (d >= 9.2e18) return std::numeric_limits<qint64>::max();
    if (d <= -9.2e18) return std::numeric_limits<qint64>::min();
    return qint64(std::trunc(d));
}

}  // namespace

bool isNone(const QVariant& value) {
    // QJsonValue::toVariant() delivers JSON null as a Nullptr variant.
    return !value.isValid() || value.isNull() || value.typeId() == QMetaType::Nullptr;
}

QString textOf(const QVariant& value) {
    if (isNone(value)) return QString();
    if (value.typeId() == QMetaType::QString) return value.toString();
    if (value.typeId() == QMetaType::Bool) return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (isFraction(value)) {
        const double d = value.toDouble();
        // Below 9e15 a double holds whole numbers exactly, so 1200000.0 becomes "1200000" and not
        // an exponent form; 2.5 stays "2.5".
        if (std::isfinite(d) && std::abs(d) < 9e15 && d == std::trunc(d)) return QString::number(qint64(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    // Values above the qint64 maximum would turn negative through toLongLong().
    if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong) {
        return QString::number(value.toULongLong());
    }
    if (isNumber(value)) return QString::number(value.toLongLong());
    return value.toString();
}

qint64 integerOf(const QVariant& value) {
    if (isNone(value)) return 0;
    if (value.typeId() == QMetaType::Bool) return value.toBool() ? 1 : 0;
    // QVariant's own conversion would round 2.7 to 3; this gives 2.
    if (isFraction(value)) return truncated(value.toDouble());
    if (isNumber(value)) return value.toLongLong();
    return Utils::integerReading(value.toString());
}

double doubleOf(const QVariant& value) {
    if (isNone(value)) return 0;
    if (value.typeId() == QMetaType::Bool) return value.toBool() ? 1 : 0;
    if (isNumber(value)) return value.toDouble();
    bool ok = false;
    const double d = value.toString().trimmed().toDouble(&ok);
    // "12.5" reads as 12.5. "12 min" is no complete number and falls back to its leading integer,
    // 12; so do "inf" and "nan", which have none.
    return ok && std::isfinite(d) ? d : double(Utils::integerReading(value.toString()));
}

bool boolOf(const QVariant& value) {
    if (isNone(value)) return false;
    if (value.typeId() == QMetaType::Bool) return value.toBool();
    // Compared as a double, so 0.4 is true although integerOf() gives 0 for it.
    if (isNumber(value)) return value.toDouble() != 0;
    return Utils::boolReading(value.toString());
}

}  // namespace RecordValues
