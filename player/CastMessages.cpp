/*
 * Builds the JSON texts sent to the television. Each function pairs a fixed pattern with a chain
 * of arg() calls, and TemplateWriter copies the pattern while putting an escaped value in each
 * place, so the order of the calls must match the order of the places. No state is kept between
 * messages, and every message carries the same version.
 */
#include "player/CastMessages.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace CastMessages {

namespace {

constexpr const char* kVersion = "1.0";

// Fills a template's "%s" places in order with escaped values.
class TemplateWriter {
public:
    explicit TemplateWriter(const char* pattern) : m_pattern(pattern) {}
    TemplateWriter& arg(const QString& value) {
        // The search goes on in the pattern, behind the last place filled, and never in the
        // output, so a value that itself holds "%s" stays plain text.
        const qsizetype at = m_pattern.indexOf("%s", m_from);
        Q_ASSERT(at >= 0);
        m_out += m_pattern.mid(m_from, at - m_from);
        m_out += escaped(value);
        m_from = at + 2;
        return *this;
    }
    TemplateWriter& arg(qint64 value) { return arg(QString::number(value)); }
    // Adds what follows the last place filled; a place without its arg() would go out as a literal
    // "%s".
    QByteArray text() const { return m_out + m_pattern.mid(m_from); }

private:
    QByteArray m_pattern;
    QByteArray m_out;
    qsizetype m_from = 0;
};

QString version() { return QString::fromLatin1(kVersion); }

}  // namespace

QByteArray escaped(const QString& value) {
    // Qt's writer escapes quotes, backslashes and control characters; the
    // array's brackets and the string's quotes are taken off again.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Drops [" in front and "] behind: a"b is written as ["a\"b"], 8 bytes, of which the middle 4
    // are kept. An empty value gives [""] and so an empty result.
    return array.mid(2, array.size() - 4);
}

QByteArray pushVideo(const PushVideo& video) {
    // The bit stream is unsigned and is turned into text here, since arg(qint64) would make values
    // above the signed range negative.
    return TemplateWriter(R"({"type" : "control","control" : "pushvideo", "version": "%s", "value" : {"aid" : "%s" , "tvid" : "%s","history":"%s","key":"request_key", "platform": "%s", "auth": "%s","res": "%s"}})")
        .arg(version())
        .arg(video.albumId)
        .arg(video.tvId)
        .arg(video.historyMs)
        .arg(QStringLiteral("Gphone"))
        .arg(video.auth)
        .arg(QString::number(video.bitStream))
        .text();
}

QByteArray goBack() {
    return TemplateWriter(R"({"type" : "control", "control" : "goback", "version": "%s", "value" : ""})").arg(version()).text();
}

QByteArray getPosition() {
    return TemplateWriter(R"({"type":"getposition", "control":"unknown","version":"%s"})").arg(version()).text();
}

QByteArray sync() {
    return TemplateWriter(R"({"type":"sync", "control":"phone_sync","version":"%s"})").arg(version()).text();
}

QByteArray click() {
    return TemplateWriter(R"({"type" : "control","control" : "click", "version": "%s", "value" : ""})").arg(version()).text();
}

QByteArray stepSeek() {
    return TemplateWriter(R"({"type" : "control", "control": "seek", "version": "%s", "value":"%s"})")
        .arg(version())
        .arg(kStepMs)
        .text();
}

QByteArray seekTo(qint64 ms) {
    return TemplateWriter(R"({"type":"seek", "control":"unknown","version":"%s","value": {"time_stamp":"%s"}})")
        .arg(version())
        .arg(ms)
        .text();
}

QByteArray changeQuality(qint64 bitStream) {
    return TemplateWriter(R"({"type":"changeres","control":"unknown","version":"%s","value": {"res":"%s"}})")
        .arg(version())
        .arg(bitStream)
        .text();
}

QByteArray setVolume(qint64 volume) {
    return TemplateWriter(R"({"type":"setvolume", "control":"unknown","version":"%s","value": {"volume":"%s"}})")
        .arg(version())
        .arg(volume)
        .text();
}

}  // namespace CastMessages
