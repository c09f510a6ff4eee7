/*
 * Builds a row of tab buttons and a pop-up menu from two lists and keeps their check marks in line
 * with one selected channel id. A click runs selectTab() and then emits channelSelected(), while a
 * direct call of selectTab() moves the marks without a signal. Selection and offline count are
 * kept outside the buttons, so setTabs() can throw the buttons away and apply both again. The
 * pop-up also switches the global isCellHoverEnabled.
 */
#include "mainwindow/TabController.h"

#include "foundation/AppGlobals.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QWidget>

namespace {
const char kTabStyle[] =
    "QPushButton { border: 0; padding: 0 14px; font-size: 14px; color: #a0a0a0; background: transparent; }"
    "QPushButton:hover { color: #3fb34f; }"
    "QPushButton:checked { color: #3fb34f; border-bottom: 2px solid #3fb34f; }";
}

TabController::TabController(QWidget* parent) : QObject(parent) {
    m_bar = new QWidget(parent);
    m_bar->setObjectName("ChannelTabBar");
    m_bar->setStyleSheet(QString::fromLatin1(kTabStyle));
    auto* layout = new QHBoxLayout(m_bar);
    layout->setContentsMargins(18, 0, 18, 0);
    layout->setSpacing(4);
    // This stretch stays last and pushes the tabs to the left; setTabs() inserts in front of it.
    layout->addStretch(1);
    m_more = new QMenu(m_bar);
    m_more->setObjectName("SubTabView");
    m_more->installEventFilter(this);
}

bool TabController::eventFilter(QObject* watched, QEvent* event) {
    // The lists below stop their hover marks while the pointer is over the pop-up.
    if (watched == m_more) {
        if (event->type() == QEvent::Enter) isCellHoverEnabled = false;
        // Hide counts as well as Leave, since a menu can close under a resting pointer and hover
        // marks would then stay off.
        if (event->type() == QEvent::Leave || event->type() == QEvent::Hide) isCellHoverEnabled = true;
    }
    return QObject::eventFilter(watched, event);
}

void TabController::setTabs(const QList<Tab>& tabs, const QList<Tab>& more) {
    // deleteLater() keeps a button alive until control returns to the event loop, in case
    // setTabs() is reached from that button's own click.
    for (QPushButton* b : std::as_const(m_buttons)) b->deleteLater();
    if (m_moreButton) m_moreButton->deleteLater();
    m_buttons.clear();
    m_more->clear();
    m_tabs = tabs;
    m_moreTabs = more;
    auto* layout = static_cast<QHBoxLayout*>(m_bar->layout());
    int index = 0;
    for (const Tab& tab : tabs) {
        auto* button = new QPushButton(tab.name, m_bar);
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setObjectName(QStringLiteral("ChannelTab%1").arg(tab.id));
        // The id is copied because the tab reference ends with the loop. The selection changes
        // before the signal, so listeners already read the new selectedTab().
        connect(button, &QPushButton::clicked, this, [this, id = tab.id] {
            selectTab(id);
            Q_EMIT channelSelected(id);
        });
        // Counting from 0 keeps the order of the list: with two tabs the "more" button goes to
        // position 2.
        layout->insertWidget(index++, button);
        m_buttons.insert(tab.id, button);
    }
    if (!more.isEmpty()) {
        m_moreButton = new QPushButton(QStringLiteral("更多 ▾"), m_bar);
        m_moreButton->setCheckable(true);
        m_moreButton->setObjectName("MoreTab");
        layout->insertWidget(index, m_moreButton);
        for (const Tab& tab : more) {
            m_more->addAction(tab.name, this, [this, id = tab.id] {
                selectTab(id);
                Q_EMIT channelSelected(id);
            });
        }
        connect(m_moreButton, &QPushButton::clicked, this, [this] {
            // The click has just toggled the checkable button, so its mark is set back to what the
            // selection says: on only for a non-zero channel without a button of its own.
            m_moreButton->setChecked(m_selected && !m_buttons.contains(m_selected));
            setSubTabHidden(isSubTabShown());
        });
    }
    refreshLabels();
    // Carries the selection over to the new buttons. An id found in neither list leaves them all
    // unmarked.
    selectTab(m_selected);
}

void TabController::selectTab(int channelId) {
    m_selected = channelId;
    // setChecked() does not emit clicked, so marking tabs cannot trigger another selection.
    for (auto it = m_buttons.begin(); it != m_buttons.end(); ++it) it.value()->setChecked(it.key() == channelId);
    bool inMore = false;
    for (const Tab& t : m_moreTabs) inMore |= t.id == channelId;
    if (m_moreButton) m_moreButton->setChecked(inMore);
}

void TabController::handleOfflineTab(int value) {
    // From a count of 2, a value of 5 gives 3 and a value of -1 gives 0.
    m_offlineCount = value == -1 ? 0 : m_offlineCount + 1;
    refreshLabels();
}

void TabController::refreshLabels() {
    QPushButton* offline = m_buttons.value(kOfflineChannel);
    // The count is kept even without an offline tab and appears once setTabs() brings one.
    if (!offline) return;
    QString name;
    for (const Tab& t : m_tabs) {
        if (t.id == kOfflineChannel) name = t.name;
    }
    // The name is taken from m_tabs and not from the button, whose text may already end in a count
    // such as "(2)".
    offline->setText(m_offlineCount > 0 ? QStringLiteral("%1 (%2)").arg(name).arg(m_offlineCount) : name);
}

void TabController::setMenuColours(const QColor& background, const QColor& text, const QColor& border,
                                   const QColor& hover, const QColor& hoverText) {
    // QColor::name() gives "#rrggbb", so any transparency in the colours is dropped.
    m_more->setStyleSheet(QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; padding: 4px 0; }"
                                         "QMenu::item { padding: 6px 24px; background: transparent; font-size: 13px; }"
                                         "QMenu::item:selected { background: %4; color: %5; }")
                              .arg(background.name(), text.name(), border.name(), hover.name(), hoverText.name()));
}

void TabController::setSubTabHidden(bool hidden) {
    if (hidden) {
        m_more->hide();
        return;
    }
    if (!m_moreButton) return;
    // popup() expects screen coordinates; the point is the button's lower left corner.
    m_more->popup(m_moreButton->mapToGlobal(QPoint(0, m_moreButton->height())));
}

bool TabController::isSubTabShown() const { return m_more->isVisible(); }
