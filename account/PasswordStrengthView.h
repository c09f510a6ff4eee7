#pragma once

#include <QImage>
#include <QWidget>

// The strength meter beside the registration password: the bar picture with
// the level's word ("弱", "中", "强") at its right end; nothing at level 0.
class PasswordStrengthView : public QWidget {
    Q_OBJECT
public:
    explicit PasswordStrengthView(QWidget* parent = nullptr);

    unsigned level() const { return m_level; }
    void setPasswordStrengthLevel(unsigned level);
    // The level's word; empty for level 0 and unknown levels.
    static QString wordForLevel(unsigned level);
    // Where the bar goes in a meter of `size` whose word is `wordWidth` wide.
    QRect barRect(QSize size, int wordWidth) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    unsigned m_level = 0;
    QImage m_image;
};
