/*
 * Holds the picked state and ownership tree of a dated programme, and turns service replies into
 * data. Years own months and months own episodes, and each add call hands back a plain pointer to
 * what it stored. The reply helpers are independent of that tree: one decodes a body to a map, the
 * others cut dates out of fixed positions in a string.
 */
#include "download/windows/VarietyModels.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QVariantMap>

void VarietyItem::setBSelected(bool selected) {
    const bool old = m_selected;
    m_selected = selected;
    // The signal goes out even when the value did not change, so a listener compares the two
    // arguments itself.
    Q_EMIT bSelectedChanged(old, selected);
}

VarietyItem* VarietyMonth::addVarietyItem(std::unique_ptr<VarietyItem> item) {
    varietyItemArray.push_back(std::move(item));
    return varietyItemArray.back().get();
}

VarietyMonth* VarietyYear::addVarietyMonth(std::unique_ptr<VarietyMonth> month) {
    varietyMonthArray.push_back(std::move(month));
    return varietyMonthArray.back().get();
}

VarietyYear* Variety::addVarietyYear(std::unique_ptr<VarietyYear> year) {
    varietyYearArray.push_back(std::move(year));
    return varietyYearArray.back().get();
}

namespace VarietyReply {

namespace {

std::optional<QVariantMap> objectOf(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return doc.object().toVariantMap();
}

}  // namespace

std::optional<QVariantMap> decode(const QByteArray& body) {
    if (body.isEmpty()) return std::nullopt;
    if (auto whole = objectOf(body)) return whole;
    static const QRegularExpression assignment(
        QStringLiteral("^\\s*(?:var\\s+)?[A-Za-z_$][A-Za-z0-9_$.]*\\s*="));
    const QString text = QString::fromUtf8(body);
    const QRegularExpressionMatch m = assignment.match(text);
    if (!m.hasMatch()) return std::nullopt;
    QString rest = text.mid(m.capturedEnd()).trimmed();
    // The JSON parser refuses trailing text, so the one semicolon that ends a script statement has
    // to go.
    if (rest.endsWith(QLatin1Char(';'))) rest.chop(1);
    return objectOf(rest.toUtf8());
}

QString latestDate(const QString& timestamp) {
    if (timestamp.size() < 8) return QString();
    return QStringLiteral("%1-%2-%3").arg(timestamp.mid(0, 4), timestamp.mid(4, 2), timestamp.mid(6, 2));
}

QString episodeOrder(const QString& tvYear) {
    if (tvYear.size() < 10) return QString();
    // Positions 4 and 7 hold the separators and are skipped: "2023-05-14" gives "20230514".
    return tvYear.mid(0, 4) + tvYear.mid(5, 2) + tvYear.mid(8, 2);
}

QString albumShowName(const QString& title, const QString& latest, const QString& count) {
    return QStringLiteral("%1(更新至%2期,共%3期)").arg(title, latest, count);
}

}  // namespace VarietyReply
