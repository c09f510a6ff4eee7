#pragma once

#include "ui/ColorTextButton.h"
#include "ui/GifView.h"
#include "ui/TextField.h"

#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>

// The code picture: an animated image view that also shows a still picture,
// as the service mostly draws its codes.
class CodeImageView : public GifView {
    Q_OBJECT
public:
    using GifView::GifView;
    // Shows what the bytes decode to; bytes that do not decode change nothing.
    void showPicture(const QByteArray& bytes);
    QImage stillPicture() const { return m_still; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_still;
};

// Told when the SMS button of a code box is pressed.
class CodeViewDelegate {
public:
    virtual ~CodeViewDelegate() = default;
    virtual void getPhoneMessageClicked() = 0;
};

// The small box at the right end of a code row: the image code the service
// draws (reloaded on each click, with a hover layer and a tick once passed)
// or the button that asks for an SMS code. Its owner gives it the address.
class CodeView : public QWidget {
    Q_OBJECT
public:
    static constexpr unsigned kSmsButton = 1;
    static constexpr unsigned kImage = 2;
    static constexpr int kWidth = 86;
    static constexpr int kHeight = 30;

    explicit CodeView(QWidget* parent = nullptr);

    unsigned codeViewType() const { return m_type; }
    void setCodeViewType(unsigned type);
    CodeViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(CodeViewDelegate* delegate) { m_delegate = delegate; }

    ColorTextButton* phoneMessageView() const { return m_phoneMessage; }
    CodeImageView* codeImageView() const { return m_codeImage; }
    QLabel* codePassed() const { return m_codePassed; }
    QString imageURL() const { return m_imageURL; }

    // Stores the address and loads it.
    void setCodeImageURL(const QString& address);
    // Loads the stored address again (the service draws a new code).
    void refreshCodeImageView();
    // The account service's image code for that client token, over plain HTTP.
    void refreshCodeImageViewUsingQC005(const QString& accountHost, const QString& qc005);
    void setPhoneMessageEnable(bool enabled);
    // Shows the tick, in image mode only.
    void setCodePass();
    // The SMS button's action.
    void getphoneMessageClicked();

    // The layer over the picture while the mouse is over it; null otherwise.
    QWidget* hoverLayer() const;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void removeHoverLayer();
    void load();

    unsigned m_type = 0;
    CodeViewDelegate* m_delegate = nullptr;
    QPointer<ColorTextButton> m_phoneMessage;
    QPointer<CodeImageView> m_codeImage;
    QPointer<QLabel> m_codePassed;
    QString m_imageURL;
};

// The field a code is typed into; a click into it clears the error tip.
class VCodeTextField : public TextField {
    Q_OBJECT
public:
    using TextField::TextField;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
