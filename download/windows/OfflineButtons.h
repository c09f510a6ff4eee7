#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QWidget>

class DownloadThemeManager;
class ThemeManager;

// Notifications of the speed-up button and its tip: the pointer entered
// (user info "SENDER": the button) or left.
inline const QString kSpeedDownloadMouseEntered = QStringLiteral("SPEED_DOWNLOAD_MOUSE_ENTERED");
inline const QString kSpeedDownloadMouseExited = QStringLiteral("SPEED_DOWNLOAD_MOUSE_EXITED");

// A self-drawn button of the offline page: 0 normal, 1 hot, 2 pushed. It
// sends its action when the mouse is released over it while it is enabled;
// released elsewhere, the press is dropped. Kinds draw themselves.
class PopupButton : public QWidget {
    Q_OBJECT
public:
    explicit PopupButton(QWidget* parent = nullptr);
    qint64 state() const { return m_state; }
    QImage normalImg() const { return m_normalImg; }
    void setNormalImg(const QImage& image);
    QImage hotImg() const { return m_hotImg; }
    void setHotImg(const QImage& image);
    // The theme the kinds draw from; read at every drawing.
    void setThemeStore(ThemeManager* theme) { m_themeStore = theme; }

Q_SIGNALS:
    void clicked();

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void setStateAndRedraw(qint64 state);
    QColor themeColor(const QString& key) const;
    QImage themeImage(const QString& key) const;
    // Draws `text` with its lower-left corner `bottomUp` above the bottom.
    void drawLabel(QPainter& p, const QString& text, const QFont& font, const QColor& color, double x,
                   double bottomUp) const;
    static QFont labelFont(int size);

    qint64 m_state = 0;
    QImage m_normalImg, m_hotImg;
    ThemeManager* m_themeStore = nullptr;
};

// The header's two sort buttons: the label and, while shown, the sort arrow.
class SortButton : public PopupButton {
    Q_OBJECT
public:
    enum Kind { ByName, ByData };
    SortButton(Kind kind, QWidget* parent = nullptr);
    Kind kind() const { return m_kind; }
    bool shouldShowImage() const { return m_shouldShowImage; }
    // Off on the name button also restores its plain caption "视频  ".
    void setShouldShowImage(bool show);
    bool directionState() const { return m_directionState; }
    void setDirectionState(bool ascending);
    QString textContent() const { return m_textContent; }
    void setTextContent(const QString& text) { m_textContent = text; update(); }
    // The arrow's theme key for the direction.
    QString arrowKey() const;
    void changeThemeStyle() { update(); }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    Kind m_kind;
    bool m_shouldShowImage = false;
    bool m_directionState = false;
    QString m_textContent;
};

// One choice of a filter list: its text, its filter value and its kind
// (0 status, 1 category).
struct FilterChoice {
    QString textContent;
    int selecteId = 0;
    int type = 0;
    bool operator==(const FilterChoice& o) const {
        return textContent == o.textContent && selecteId == o.selecteId && type == o.type;
    }
};

// The filter bar's two buttons: the chosen entry's text and the list arrow.
class FilterButton : public PopupButton {
    Q_OBJECT
public:
    explicit FilterButton(QWidget* parent = nullptr);
    bool directionState() const { return m_directionState; }
    void setDirectionState(bool open);
    FilterChoice filterItem() const { return m_filterItem; }
    void setFilterItem(const FilterChoice& item);
    QString textContent() const { return m_filterItem.textContent; }
    QString arrowKey() const;
    void changeThemeStyle() { update(); }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    bool m_directionState = false;
    FilterChoice m_filterItem;
};

// The header's batch buttons; with buttonState 1, the group's caption.
class BatchOperationButton : public PopupButton {
    Q_OBJECT
public:
    explicit BatchOperationButton(QWidget* parent = nullptr);
    QString textContent() const { return m_textContent; }
    void setTextContent(const QString& text);
    int buttonState() const { return m_buttonState; }
    void setButtonState(int s) { m_buttonState = s; }
    // Writes the mouse state directly (a hidden button keeps the state of its click).
    void setShowState(qint64 s) { setStateAndRedraw(s); }
    QString colorKey() const;
    void changeThemeStyle() { update(); }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString m_textContent;
    int m_buttonState = 0;
};

// The command button of a download row. Its kind: 1 pause, 2 start, 3 play,
// 4 more episodes, 5 delete, 6 speed up. Like PopupButton it acts on a
// release over it, so a press dragged off the row does nothing.
class ControlButton : public PopupButton {
    Q_OBJECT
public:
    explicit ControlButton(QWidget* parent = nullptr);
    int downloadState() const { return m_downloadState; }
    // Stores the kind and sets its label.
    void setDownloadState(int kind);
    // Maps a download status to pause (1, 5), play (6) or start (any other).
    void setControlButtonState(int status);
    qint64 itemViewState() const { return m_itemViewState; }
    void setDownloadItemState(qint64 s) { m_itemViewState = s; update(); }
    void setItemViewState(qint64 s) { m_itemViewState = s; }
    QString textContent() const { return m_textContent; }
    void setTextContent(const QString& text) { m_textContent = text; update(); }
    // The speed-up kind reads "加速" enabled and "加速中" disabled.
    void setEnabled(bool enabled);
    void changeThemeStyle(const DownloadThemeManager& theme);
    // The image the button would draw now (null when none).
    QImage currentImage() const;
    QColor currentTextColor() const;

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    bool hotLook() const;
    int m_downloadState = 0;
    QString m_textContent;
    qint64 m_itemViewState = 0;
    QImage m_pauseNormal, m_pauseHot, m_beginNormal, m_beginHot, m_playNormal, m_playHot;
    QImage m_deleteNormal, m_deleteHot, m_speedNormal, m_speedHot;
    QColor m_normalTextColor = QColor::fromRgbF(0.6f, 0.6f, 0.6f);
    QColor m_hoverTextColor = Qt::white;
};

// An icon-and-text button of the page, drawn with the theme's delete images.
class OfflineDownloadButton : public PopupButton {
    Q_OBJECT
public:
    explicit OfflineDownloadButton(QWidget* parent = nullptr);
    QString textContent() const { return m_textContent; }
    void setTextContent(const QString& t) { m_textContent = t; update(); }
    void changeThemeStyle(const DownloadThemeManager& theme);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString m_textContent;
    QImage m_normalImage, m_hoverImage;
    QColor m_textColor;
};
