#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <QVariantMap>
#include <vector>

class ColorTextButton;

// One episode of a dated programme. Its pick flag is observable.
class VarietyItem : public QObject {
    Q_OBJECT
public:
    QString name;      // broadcast date and subtitle
    QString tvid, vid, duration, picUrl, subTitle, desc;
    QString order;     // YYYYMMDD
    bool bOnlySupportVIPDownload = false;
    QPointer<ColorTextButton> varietyItemButton;

    bool bSelected() const { return m_selected; }
    void setBSelected(bool selected);

Q_SIGNALS:
    void bSelectedChanged(bool oldValue, bool newValue);

private:
    bool m_selected = false;
};

class VarietyMonth {
public:
    QString month;  // "%d月"
    bool bSelected = false;
    bool bAllSelected = false;
    std::vector<std::unique_ptr<VarietyItem>> varietyItemArray;
    QPointer<ColorTextButton> varietyMonthButton;
    VarietyItem* addVarietyItem(std::unique_ptr<VarietyItem> item);
};

class VarietyYear {
public:
    QString year;
    bool bSelected = false;
    std::vector<std::unique_ptr<VarietyMonth>> varietyMonthArray;
    VarietyMonth* selectedVarietyMonth = nullptr;
    QPointer<ColorTextButton> varietyYearButton;
    VarietyMonth* addVarietyMonth(std::unique_ptr<VarietyMonth> month);
};

// A date-organised album while its chooser is open: years, newest first,
// each with its months and their episodes.
class Variety {
public:
    QString albumName, albumShowName, albumId, albumPicUrl, albumDesc, sourceCode, channelId;
    int totalCount = 0;
    int downloadSource = 0;
    std::vector<std::unique_ptr<VarietyYear>> varietyYearArray;
    VarietyYear* selectedVarietyYear = nullptr;
    VarietyYear* addVarietyYear(std::unique_ptr<VarietyYear> year);
};

// The rules for the service's dated-programme replies.
namespace VarietyReply {
// The reply body as a JSON object. A body that is not JSON as it stands may
// carry one leading script assignment ("var name = {...}"), which is dropped;
// an "=" anywhere else is left alone.
std::optional<QVariantMap> decode(const QByteArray& body);
// "YYYY-MM-DD" from the first 8 characters of the year list's timestamp;
// empty when it is shorter.
QString latestDate(const QString& timestamp);
// "YYYYMMDD" from a broadcast date "YYYY-MM-DD"; empty when it is shorter.
QString episodeOrder(const QString& tvYear);
QString albumShowName(const QString& title, const QString& latest, const QString& count);
}  // namespace VarietyReply
