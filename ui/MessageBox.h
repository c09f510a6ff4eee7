#pragma once

#include "ui/ColorButtonCell.h"
#include "ui/ColorTextButton.h"
#include "ui/CustomButton.h"
#include "ui/ModalWindow.h"

#include <QLabel>
#include <QPointer>
#include <QString>

class ThemeManager;

// The message box's button cell: the title plainly centred both ways, in the
// title colour the cell chose for the current look.
class MessageBoxButtonCell : public ColorButtonCell {
public:
    void drawTextWithFrame(QPainter& painter, const QRectF& band, QWidget* view) override;
};

// The application's alert dialog: a 400 x 180 modal window with an icon, a
// one-line message, an informative text whose first "quoted" phrase is
// highlighted, and up to two buttons. Answers 1001 (left), 1000 (right) or
// -1000 (the title bar's close button). Neither Return nor Escape answers it.
//
// Configure in this order: setMessageText, setInformativeText,
// setLeftButtonText, setRightButtonText (it places itself by the left
// button's hidden state), setMessageBoxStyle, setShowCloseButton; then
// showWindow().
class MessageBox : public ModalWindow {
    Q_OBJECT
public:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 180;
    static constexpr int kLeftAnswer = 1001;
    static constexpr int kRightAnswer = 1000;

    explicit MessageBox(QWidget* parent = nullptr);
    ~MessageBox() override;

    // Empty: the message stays, and the informative text moves up by 14.
    void setMessageText(const QString& text);
    void setInformativeText(const QString& text);
    // Empty hides the left button for good; titles 98 wide or more widen their button.
    void setLeftButtonText(const QString& text);
    void setRightButtonText(const QString& text);
    // 1 success icon "okIcon", 2 warning icon "warningIcon"; others keep the icon.
    void setMessageBoxStyle(int style);
    void setImage(const QString& imageName);
    void setShowCloseButton(bool show);
    void buttonClicked(QObject* sender);

    ColorTextButton* leftButton() const { return m_leftButton; }
    ColorTextButton* rightButton() const { return m_rightButton; }
    ImageButton* imageButton() const { return m_imageButton; }
    QLabel* messageTextView() const { return m_messageTextView; }
    QLabel* textView() const { return m_textView; }
    QString messageText() const { return m_messageText; }
    QString informativeText() const { return m_informativeText; }
    QString iconName() const { return m_iconName; }

    // The first phrase between two ASCII double quotes, quotes included, as
    // (start, length); (-1, 0) when there is none.
    static QPair<int, int> highlightRange(const QString& text);
    // The button width for a title `titleWidth` wide.
    static qreal buttonWidthForTitle(qreal titleWidth, qreal currentWidth);
    static QFont systemFont(int pixelSize);

    // Colours of the current theme for the texts, where it has them.
    void applyTheme(ThemeManager& theme);

private:
    void widenForTitle(ColorTextButton* button, const QString& text);
    void renderInformativeText();

    QPointer<ColorTextButton> m_leftButton;
    QPointer<ColorTextButton> m_rightButton;
    QPointer<ImageButton> m_imageButton;
    QPointer<QLabel> m_messageTextView;
    QPointer<QLabel> m_textView;
    QString m_messageText;
    QString m_informativeText;
    QString m_iconName;
    QColor m_messageColor;
    QColor m_informativeColor;
    QColor m_highlightColor;
};
