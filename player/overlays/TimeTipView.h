#pragma once

#include <QWidget>

// The small time tip above the slider ("timeBk" behind a white text).
class TimeTipView : public QWidget {
    Q_OBJECT
public:
    explicit TimeTipView(QWidget* parent = nullptr);

    QString textContent() const { return m_text; }
    void setTextContent(const QString& text);
    // How far right the text starts: 15 for up to 6 characters, else 5.
    static int textInset(const QString& text) { return text.size() <= 6 ? 15 : 5; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString m_text;
};
