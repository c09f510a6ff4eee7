#pragma once

#include "ui/CustomButton.h"
#include "ui/CustomMainWindow.h"
#include "ui/ModalRun.h"
#include "ui/TitleBar.h"

#include <QColor>
#include <QImage>
#include <QPointer>

class AlertPanelAnimation;

// The modal window's title bar: a close button at the left and the title,
// left-aligned (1) or centred (2). Inside a ModalWindow it paints no
// background of its own (`useOwerBackground`): the window's shows through.
class ModalTitleBar : public TitleBar {
    Q_OBJECT
public:
    ModalTitleBar(const QRect& frame, float titleSize, PlayerTitlebarProtocol* delegate, QWidget* parent = nullptr);

    // The single close button ("close", "close_h", "close_c").
    void prepareButtons() override;

    // Adds an icon button at the bar's left; an earlier icon stays.
    void setTitleBarIconImage(const QString& name);
    // Re-places the close button by the bar's current height (the argument
    // is not read: the window resizes the bar first).
    void setTitleHeight(double height);
    void setTitleBarBackgroundColor(const QColor& color);
    void setTitleTextColor(const QColor& color);
    void setTitleFontSize(double size);
    // True moves the close button and the left-aligned title 14 right and 6 down.
    void setUsewindowShadowBk(bool flag);

    int titleAlignment() const { return m_titleAlignment; }
    void setTitleAlignment(int alignment) { m_titleAlignment = alignment; }
    ImageButton* titleBarIcon() const { return m_titleBarIcon; }
    ImageButton* buttonClose() const { return m_buttonClose; }
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color) { m_backgroundColor = color; }
    QImage backgroundImage() const { return m_backgroundImage; }
    void setBackgroundImage(const QImage& image) { m_backgroundImage = image; }
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor& color) { m_textColor = color; }
    bool useOwerBackground() const { return m_useOwerBackground; }
    void setUseOwerBackground(bool use) { m_useOwerBackground = use; }
    bool bWindowShadowBk() const { return m_bWindowShadowBk; }
    void setBWindowShadowBk(bool flag) { m_bWindowShadowBk = flag; }

    // Where the title is drawn (bottom-up, in the bar) for a text of that size.
    QPointF titleOrigin(const QSizeF& textSize) const;
    QFont titleDrawingFont() const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void placeCloseButton(bool madeNow);

    int m_titleAlignment = 0;
    QPointer<ImageButton> m_titleBarIcon;
    QPointer<ImageButton> m_buttonClose;
    QColor m_backgroundColor = Qt::black;
    QImage m_backgroundImage;
    QColor m_textColor = Qt::black;
    bool m_useOwerBackground = false;
    bool m_bWindowShadowBk = false;
};

// The base of the dialogs: frameless, rounded, shadowed, above ordinary
// windows, with a ModalTitleBar; comes forward as an alert panel does, shown
// centred and run modally for the whole application.
// The code that ends the run is the dialog's answer: 1001 and 1000 (left and
// right buttons), -1000 (the close button), 0.
//
// Built in code, it has its bar and rounded content at once; built as an
// interface description would be, call awakeFromNib() after adding the
// content (it then follows resizes).
class ModalWindow : public CustomMainWindow {
    Q_OBJECT
public:
    static constexpr int kStopResponse = -1000;

    explicit ModalWindow(const QRect& contentRect = QRect(0, 0, 400, 180), QWidget* parent = nullptr);
    ~ModalWindow() override;

    void awakeFromNib() override;
    void createAndAddTitleBar() override;
    // Wraps the content in a rounded KView, unless it already is one.
    void prepareContentView();
    void windowDidResize() override;

    ModalTitleBar* modalTitleBar() const;

    // Centres the window on the window it belongs to, runs it modally,
    // answers the end code.
    virtual qint64 showWindow();
    // Ends the run with `code` and closes (hides) the window, run or not.
    void closeWindow(qint64 code);
    bool isRunningModal() const { return m_run.isRunning(); }
    // The close button: ends the run with -1000.
    void onCloseButtonClicked(QWidget* sender) override;

    void setTitle(const QString& title, int alignment);
    using CustomMainWindow::setTitle;
    void setTitleAlignment(int alignment);
    void setTitleTextColor(const QColor& color);
    void setTitleBarBackgroundColor(const QColor& color);
    void setTitleFontSize(double size);
    void setTitleBarIcon(const QString& imageName);
    void setTitleBarBackgroundImage(const QString& imageName);
    // `rect` in Qt coordinates of the bar.
    void setTitleBarCloseBtnNormalImage(const QString& normal, const QString& hover, const QString& push,
                                        const QRect& rect);
    void setTitleBarHeight(double height);
    double titleBarHeight() const { return m_titleBarHeight; }
    // Puts `view` over the content and moves the title bar into it.
    void setAttachView(QWidget* view);
    // True: see-through, the bar in shadow mode, no content fill of its own.
    void setUsewindowShadowBk(bool flag);

    // The window it belongs to: the one given, else the window active when
    // it is shown (see WindowPlacement).
    void setOwnerWindow(QWidget* owner) { m_owner = owner; }
    // Its frame centred on the window it belongs to, else on its screen.
    void centerOnOwner();
    AlertPanelAnimation* alertPanelAnimation() const { return m_animation; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    // Keeps the title bar above views added beside it later.
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void keepTitleBarOnTop();
    AlertPanelAnimation* m_animation = nullptr;
    double m_titleBarHeight = 36;
    ModalRun m_run;
    QPointer<QWidget> m_wrappedContent;
    QPointer<QWidget> m_owner;
};

// A simpler modal window: no title bar, see-through, centred exactly on the
// main screen, run modally.
class SettingWindow : public QWidget {
    Q_OBJECT
public:
    explicit SettingWindow(const QRect& contentRect = QRect(), QWidget* parent = nullptr);

    // The window's middle on the middle of the main screen's whole frame.
    void center();
    void centerIn(const QRect& screenFrame);
    qint64 showWindow();
    // Ends the modal run with `code` and hides the window.
    void stopModal(qint64 code);

private:
    ModalRun m_run;
};
