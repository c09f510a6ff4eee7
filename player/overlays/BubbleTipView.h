#pragma once

#include "ui/CustomButton.h"
#include <QPointer>
#include <QString>
#include <QWidget>

class UserDefaults;

// The one-time bubble pointing at a control-bar button: the subtitle hint
// (type 0) over the subtitle button and the casting hint (type 1) over the
// casting button. Closing it stores "SHOWSUBTITLETIP" or "SHOWDLNABUBBLETIP",
// after which it never shows again; hiding it otherwise stores nothing.
class BubbleTipView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 170;
    static constexpr int kHeight = 40;

    BubbleTipView(UserDefaults* defaults, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    qint64 tipType() const { return m_tipType; }
    CustomControl* closeButton() const { return m_closeBtn; }

    // Shows the bubble of `type` centred over `button` (its frame in the
    // bubble's parent) unless it was closed before; false when not shown.
    bool showOver(qint64 type, const QRect& button);
    void closeButtonClicked();
    static QString defaultsKey(qint64 type);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    UserDefaults* m_defaults;
    QPointer<CustomControl> m_closeBtn;
    QString m_text;
    qint64 m_tipType = 0;
};
