#pragma once

#include <QString>
#include <QWidget>

// The small label above the slider: a time and words ("01:30 此处开始进入正片")
// over the image "watchFocusBk". The opening and ending notices draw it on
// one line; the highlight points wrap a text of 15 characters or more onto two.
class TitleTrailerView : public QWidget {
    Q_OBJECT
public:
    explicit TitleTrailerView(QWidget* parent = nullptr);

    QString textContent() const { return m_textContent; }
    void setTextContent(const QString& text) { m_textContent = text; }
    QString time() const { return m_time; }
    void setTime(const QString& time) { m_time = time; }
    bool isTitleTrailer() const { return m_isTitleTrailer; }
    void setIsTitleTrailer(bool is) { m_isTitleTrailer = is; }

    // Where the text goes in a label of `bounds`, and whether it wraps.
    struct TextBox {
        QRectF rect;
        bool wraps = false;
    };
    static TextBox textBoxFor(const QRectF& bounds, bool isTitleTrailer, const QString& text);
    QString labelText() const { return QStringLiteral("%1 %2").arg(m_time, m_textContent); }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString m_textContent;
    QString m_time;
    bool m_isTitleTrailer = false;
};
