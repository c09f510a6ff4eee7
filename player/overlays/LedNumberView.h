#pragma once

#include <QWidget>

// One decimal digit of the advertisement countdown, drawn from the image
// "led0" to "led9".
class LedNumberView : public QWidget {
    Q_OBJECT
public:
    explicit LedNumberView(QWidget* parent = nullptr);

    qint64 number() const { return m_number; }
    void setNumber(qint64 number) { m_number = number; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    qint64 m_number = 0;
};
