#pragma once

#include "download/windows/EpisodeChooserButtons.h"
#include "ui/ColorTextButton.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

#include <QScrollArea>
class Variety;
class VarietyItem;
class VarietyMonth;
class VarietyYear;

class VarietyYearButton : public ColorTextButton {
    Q_OBJECT
public:
    explicit VarietyYearButton(QWidget* parent = nullptr);
    VarietyYear* varietyYear = nullptr;
};

class VarietyMonthButton : public ColorTextButton {
    Q_OBJECT
public:
    explicit VarietyMonthButton(QWidget* parent = nullptr);
    VarietyMonth* varietyMonth = nullptr;
};

// One episode line. A press sends the action (play mode plays it); the
// release toggles the highlight and with it the episode's pick.
class VarietyItemButton : public ColorTextButton {
    Q_OBJECT
public:
    explicit VarietyItemButton(QWidget* parent = nullptr);
    QPointer<VarietyItem> varietyItem;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
};

// The dated-programme chooser's view: the year row at the top, the month row
// of the chosen year below it and the chosen month's episodes at the bottom,
// one per line.
class VarietyView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGridWidth = 471;
    static constexpr int kCellHeight = 30;
    static constexpr int kLineGap = 8;
    explicit VarietyView(const QRect& frame, QWidget* parent = nullptr);

    SimpleCollectionViewDelegate* rowDelegate = nullptr;
    // Makes the button of an episode line (the chooser targets it).
    std::function<VarietyItemButton*(QWidget* parent)> makeItemButton;

    // Lays the view out for the album with up to `maxRows` visible episode lines.
    void setVariety(Variety* variety, unsigned maxRows);
    // Shows the episodes of the selected year's selected month.
    void reloadVarietyItemViewWithVariety(Variety* variety);
    void varietyMonthLayoutWithMonthCount(int count);

    SimpleCollectionView* varietyYearView() const { return m_yearView; }
    SimpleCollectionView* varietyMonthView() const { return m_monthView; }
    QScrollArea* scrollView() const { return m_scroll; }
    // The episode lines shown now, top first.
    QList<VarietyItemButton*> itemButtons() const;

    // Heights of the three parts for a count of years, months and lines.
    static int yearRowsHeight(int years) { return (years + 7) / 8 * 32; }
    static int monthRowsHeight(int months) { return (months + 11) / 12 * 34 + 8; }
    static int episodeAreaHeight(unsigned rows) { return int(rows) * 40 - 10; }

private:
    QPointer<SimpleCollectionView> m_yearView, m_monthView;
    QPointer<QScrollArea> m_scroll;
    QPointer<QWidget> m_grid;
    QList<VarietyItemButton*> m_cached;
    int m_shown = 0;
};
