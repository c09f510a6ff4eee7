#pragma once

#include <QList>
#include <QMap>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>

class QMenu;
class QPushButton;
class QWidget;

// The channel tab bar under the title bar: a tab per channel of the
// navigation file, the "more" pop-up with the sub-tabs, and the offline tab's
// counter of downloads finished since the page was last shown.
class TabController : public QObject {
    Q_OBJECT
public:
    static constexpr int kOfflineChannel = 104;
    struct Tab {
        int id = 0;
        QString name;
    };

    explicit TabController(QWidget* parent);

    QWidget* view() const { return m_bar; }
    void setTabs(const QList<Tab>& tabs, const QList<Tab>& more);
    // Marks a tab as the current one (a "more" channel marks the "more" tab).
    void selectTab(int channelId);
    int selectedTab() const { return m_selected; }

    // -1 sets the offline counter to 0, any other value adds 1.
    void handleOfflineTab(int value);
    int offlineCount() const { return m_offlineCount; }

    // The "more" pop-up.
    void setSubTabHidden(bool hidden);
    // The "更多" menu in the window's theme: its background, text, border and
    // the row under the pointer.
    void setMenuColours(const QColor& background, const QColor& text, const QColor& border, const QColor& hover,
                        const QColor& hoverText);
    bool isSubTabShown() const;
    QMenu* subTabView() const { return m_more; }

Q_SIGNALS:
    void channelSelected(int channelId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshLabels();

    QWidget* m_bar;
    QMenu* m_more;
    QPointer<QPushButton> m_moreButton;
    QMap<int, QPushButton*> m_buttons;
    QList<Tab> m_tabs;
    QList<Tab> m_moreTabs;
    int m_selected = 0;
    int m_offlineCount = 0;
};
