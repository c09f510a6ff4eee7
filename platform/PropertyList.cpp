/*
 * Converts QVariant trees to XML property lists and back, in memory or through a file. Writer and
 * Reader mirror each other: each walks the tree with a recursive value() that picks the element by
 * type or name and counts depth against the same limit. Neither yields a partial result: one value
 * or element that cannot be handled fails the whole call, giving an empty QByteArray on the way
 * out and nullopt on the way in. writeFile() takes that empty array as failure, and builds the
 * full text before it opens the target.
 */
#include "platform/PropertyList.h"

#include "platform/Log.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QTimeZone>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>
#include <sys/stat.h>

namespace PropertyList {

namespace {

// Deeper nesting than any of our files is taken as hostile input.
constexpr int kMaxDepth = 256;

const char* const kDocType =
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">";

// Whole seconds as the other platform writes them; milliseconds only when
// there are some, so the value reads back the same. Nothing for a year the
// four-digit form cannot carry.
std::optional<QString> formatDate(const QDateTime& dt) {
    // The year is checked after the change to UTC, because UTC is what gets written: midnight on 1
    // January of year 1, two hours east of UTC, falls before year 1 and is refused.
    const QDateTime utc = dt.toUTC();
    if (utc.date().year() < 1 || utc.date().year() > 9999) return std::nullopt;
    return utc.toString(utc.time().msec() != 0 ? QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'")
                                               : QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

QString formatReal(double d) {
    if (std::isnan(d)) return QStringLiteral("nan");
    if (std::isinf(d)) return d > 0 ? QStringLiteral("+infinity") : QStringLiteral("-infinity");
    // The shortest digits that parse back to the same double: 0.1 is written as 0.1, not
    // 0.10000000000000001.
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

// XML 1.0 cannot carry these; writing them would make the whole file unreadable.
bool isXmlSafe(const QString& s) {
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s.at(i).unicode();
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
        if (c == 0xFFFE || c == 0xFFFF) return false;
        // Characters beyond U+FFFF take two units, high then low. A good pair such as D83D DE00
        // passes and the index steps over its second half, which would otherwise be refused below
        // as a lone low surrogate.
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= s.size() || !QChar::isLowSurrogate(s.at(i + 1).unicode())) return false;
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            return false;
        }
    }
    return true;
}

class Writer {
public:
    explicit Writer(QByteArray* out) : m_xml(out) {
        m_xml.setAutoFormatting(true);
        m_xml.setAutoFormattingIndent(-1);  // tabs, as the other platform writes them
    }

    // On false the elements opened so far stay unclosed and the target array may hold a fragment,
    // so the caller must discard it, as toXml() does.
    bool write(const QVariant& root) {
        m_xml.writeStartDocument();
        m_xml.writeDTD(QString::fromLatin1(kDocType));
        m_xml.writeStartElement(QStringLiteral("plist"));
        m_xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
        if (!value(root, 0)) return false;
        m_xml.writeEndElement();
        m_xml.writeEndDocument();
        return !m_xml.hasError();
    }

private:
    bool text(const QString& element, const QString& s) {
        if (!isXmlSafe(s)) {
            qCWarning(lcPlatform) << "property list: text holds characters XML cannot carry";
            return false;
        }
        // A bare carriage return would read back as a line feed; a reference keeps it.
        m_xml.writeStartElement(element);
        // There is one part more than there are returns: a, return, b gives two parts with one
        // reference between them, while a lone return gives two empty parts and only the
        // reference.
        const QStringList parts = s.split(QLatin1Char('\r'));
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (i > 0) m_xml.writeEntityReference(QStringLiteral("#13"));
            if (!parts.at(i).isEmpty()) m_xml.writeCharacters(parts.at(i));
        }
        m_xml.writeEndElement();
        return true;
    }

    bool dict(const QVariantMap& map, int depth) {
        m_xml.writeStartElement(QStringLiteral("dict"));
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            if (!text(QStringLiteral("key"), it.key()) || !value(it.value(), depth + 1)) return false;
        }
        m_xml.writeEndElement();
        return true;
    }

    bool value(const QVariant& v, int depth) {
        // The root is depth 0, so 257 nested containers pass (depths 0 to 256) and a value inside
        // the innermost one is refused. Reader counts the same way, so nesting accepted here is
        // accepted there.
        if (depth > kMaxDepth) return false;
        switch (v.typeId()) {
        case QMetaType::QVariantMap: {
            // Keys are written sorted, which also keeps the output stable.
            return dict(v.toMap(), depth);
        }
        case QMetaType::QVariantHash: {
            const QVariantHash hash = v.toHash();
            QVariantMap map;
            // A hash iterates in no fixed order; copying it into a map gives the same sorted
            // output as a QVariantMap with equal content.
            for (auto it = hash.constBegin(); it != hash.constEnd(); ++it) map.insert(it.key(), it.value());
            return dict(map, depth);
        }
        case QMetaType::QVariantList:
        case QMetaType::QStringList: {
            m_xml.writeStartElement(QStringLiteral("array"));
            for (const QVariant& item : v.toList()) {
                if (!value(item, depth + 1)) return false;
            }
            m_xml.writeEndElement();
            return true;
        }
        case QMetaType::QString:
            return text(QStringLiteral("string"), v.toString());
        case QMetaType::Bool:
            m_xml.writeEmptyElement(v.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
            return true;
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::Short:
        case QMetaType::Int:
        case QMetaType::Long:
        case QMetaType::LongLong:
            m_xml.writeTextElement(QStringLiteral("integer"), QString::number(v.toLongLong()));
            return true;
        // Unsigned values have their own branch because those above 9223372036854775807 do not fit
        // the qint64 that the signed branch goes through.
        case QMetaType::UChar:
        case QMetaType::UShort:
        case QMetaType::UInt:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            m_xml.writeTextElement(QStringLiteral("integer"), QString::number(v.toULongLong()));
            return true;
        case QMetaType::Float:
        case QMetaType::Double:
            m_xml.writeTextElement(QStringLiteral("real"), formatReal(v.toDouble()));
            return true;
        case QMetaType::QDateTime: {
            const QDateTime dt = v.toDateTime();
            const std::optional<QString> text = dt.isValid() ? formatDate(dt) : std::nullopt;
            if (!text) {
                qCWarning(lcPlatform) << "property list: a date outside the years 1-9999";
                return false;
            }
            m_xml.writeTextElement(QStringLiteral("date"), *text);
            return true;
        }
        case QMetaType::QByteArray:
            m_xml.writeTextElement(QStringLiteral("data"), QString::fromLatin1(v.toByteArray().toBase64()));
            return true;
        // An unset QVariant ends here too, since a property list has no null. One such entry deep
        // in the tree fails the whole document, so callers must leave null entries out.
        default:
            qCWarning(lcPlatform) << "property list: no representation for"
                                  << (v.isValid() ? v.metaType().name() : "a null value");
            return false;
        }
    }

    QXmlStreamWriter m_xml;
};

class Reader {
public:
    explicit Reader(const QByteArray& xml) : m_xml(xml) {}

    std::optional<QVariant> read() {
        if (!nextElement() || m_xml.name() != QLatin1String("plist")) return std::nullopt;
        // A plist element with nothing in it reaches its end tag here, so it is refused rather
        // than read as a null value.
        if (!nextElement()) return std::nullopt;
        std::optional<QVariant> root = value(0);
        if (!root) return std::nullopt;
        // Exactly one value inside <plist>, and nothing after it.
        if (nextElement() || m_xml.hasError() || !m_xml.isEndElement() ||
            m_xml.name() != QLatin1String("plist")) {
            return std::nullopt;
        }
        // Reading on to the end makes the parser check the rest of the document; input that is cut
        // off or malformed after the value shows in hasError() only once the parser has got there.
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isStartElement() || (m_xml.isCharacters() && !m_xml.isWhitespace())) return std::nullopt;
        }
        if (m_xml.hasError()) return std::nullopt;
        return root;
    }

private:
    // Advances to the next start element; false at an end element, stray text or an error.
    bool nextElement() {
        while (!m_xml.atEnd()) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::StartElement:
                return true;
            case QXmlStreamReader::EndElement:
                return false;
            case QXmlStreamReader::Characters:
                if (!m_xml.isWhitespace()) {
                    // False alone also means an ordinary end element. Raising an error lets the
                    // dict and array loops in value() tell the two apart through hasError().
                    m_xml.raiseError(QStringLiteral("stray text"));
                    return false;
                }
                break;
            default:
                break;  // declaration, DOCTYPE, comments
            }
        }
        return false;
    }

    std::optional<QString> elementText() {
        // A child element inside the text raises an error, so markup within a string or key fails
        // the read. On success the parser stands on the end element, and nextElement() carries on
        // after it.
        const QString s = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (m_xml.hasError()) return std::nullopt;
        return s;
    }

    // Reads the value whose start element is current, through its end element.
    std::optional<QVariant> value(int depth) {
        if (depth > kMaxDepth) return std::nullopt;
        const QStringView name = m_xml.name();
        if (name == QLatin1String("dict")) {
            QVariantMap map;
            while (nextElement()) {
                if (m_xml.name() != QLatin1String("key")) return std::nullopt;
                const std::optional<QString> key = elementText();
                // A key followed directly by the end of its dict makes nextElement() return false,
                // so a key without a value is refused.
                if (!key || !nextElement()) return std::nullopt;
                std::optional<QVariant> v = value(depth + 1);
                if (!v) return std::nullopt;
                // Inserting replaces, so of two equal keys the later value wins.
                map.insert(*key, *v);
            }
            if (m_xml.hasError()) return std::nullopt;
            return QVariant(map);
        }
        if (name == QLatin1String("array")) {
            QVariantList list;
            while (nextElement()) {
                std::optional<QVariant> v = value(depth + 1);
                if (!v) return std::nullopt;
                list.append(*v);
            }
            if (m_xml.hasError()) return std::nullopt;
            return QVariant(list);
        }
        if (name == QLatin1String("true") || name == QLatin1String("false")) {
            // The name is a view into the parser's own data, so the answer is taken before
            // elementText() moves the parser on. The copy made further down for the other elements
            // has the same reason.
            const bool b = name == QLatin1String("true");
            const std::optional<QString> s = elementText();
            if (!s || !s->trimmed().isEmpty()) return std::nullopt;
            return QVariant(b);
        }
        const QString element = name.toString();
        const std::optional<QString> s = elementText();
        if (!s) return std::nullopt;
        if (element == QLatin1String("string")) return QVariant(*s);
        if (element == QLatin1String("integer")) {
            bool ok = false;
            const QString t = s->trimmed();
            // Signed is tried first, so 42 comes back as qint64. 9223372036854775808 overflows
            // that and comes back as quint64; 18446744073709551616 fits neither and is refused.
            const qint64 n = t.toLongLong(&ok);
            if (ok) return QVariant(n);
            const quint64 u = t.toULongLong(&ok);
            if (ok) return QVariant(u);
            return std::nullopt;
        }
        if (element == QLatin1String("real")) {
            const QString t = s->trimmed().toLower();
            if (t == QLatin1String("nan")) return QVariant(std::nan(""));
            if (t == QLatin1String("+infinity") || t == QLatin1String("infinity") || t == QLatin1String("inf"))
                return QVariant(HUGE_VAL);
            if (t == QLatin1String("-infinity") || t == QLatin1String("-inf")) return QVariant(-HUGE_VAL);
            bool ok = false;
            const double d = t.toDouble(&ok);
            if (!ok) return std::nullopt;
            return QVariant(d);
        }
        if (element == QLatin1String("date")) {
            QDateTime dt = QDateTime::fromString(s->trimmed(), Qt::ISODateWithMs);
            if (!dt.isValid()) return std::nullopt;
            return QVariant(dt.toUTC());
        }
        if (element == QLatin1String("data")) {
            QByteArray b64 = s->toLatin1();
            // Base64 text may be wrapped and indented in the file, and the strict decoding below
            // would fail at the first space or line break.
            b64.replace(' ', "").replace('\t', "").replace('\n', "").replace('\r', "");
            auto decoded = QByteArray::fromBase64Encoding(b64, QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded) return std::nullopt;
            return QVariant(decoded.decoded);
        }
        return std::nullopt;
    }

    QXmlStreamReader m_xml;
};

}  // namespace

std::optional<QVariant> fromXml(const QByteArray& xml) {
    if (xml.trimmed().isEmpty()) return std::nullopt;
    return Reader(xml).read();
}

QByteArray toXml(const QVariant& root) {
    QByteArray out;
    Writer writer(&out);
    if (!writer.write(root)) return QByteArray();
    return out;
}

std::optional<QVariant> readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return fromXml(file.readAll());
}

bool writeFile(const QString& path, const QVariant& root, int permissions) {
    const QByteArray xml = toXml(root);
    // A finished document holds at least its XML declaration, so empty means toXml() refused the
    // tree. Nothing has been opened yet, and an existing file stays as it was.
    if (xml.isEmpty()) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcPlatform) << "property list: cannot write" << path << file.errorString();
        return false;
    }
    // Narrow the mode before any byte is written, so a secret is never readable by others.
    if (permissions != 0 && ::fchmod(file.handle(), mode_t(permissions)) != 0) {
        file.cancelWriting();
        return false;
    }
    // A short write would leave a truncated document; cancelling drops the temporary file and
    // keeps the old one at the path.
    if (file.write(xml) != xml.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace PropertyList
