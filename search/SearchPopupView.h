#pragma once

#include <QColor>
#include <QFrame>
#include <QList>
#include <QString>

class QLabel;
class QVBoxLayout;

// The drop-down under the search field: titled sections of rows. Every text
// is shown as plain text. While the pointer is over it, the pop-ups' hover
// flag (isCellHoverEnabled) is cleared; it is set again when the pointer
// leaves or the drop-down hides.
class SearchPopupView : public QFrame {
    Q_OBJECT
public:
    struct Palette {
        QColor background, text, title, hover, border;
    };
    struct Row {
        QString text;
        QString mark;          // drawn before the text ("▶" for a video)
        bool deletable = false;
    };
    struct Section {
        QString title;
        QString actionText;    // a button at the title's right ("清空"), none when empty
        QList<Row> rows;
    };

    explicit SearchPopupView(QWidget* parent = nullptr);

    void setSections(const QList<Section>& sections);
    QList<Section> sections() const { return m_sections; }
    void setPalette(const Palette& palette);
    bool isEmpty() const;
    // The row's label, for tests and screenshots; null when there is none.
    QLabel* rowLabel(int section, int row) const;

Q_SIGNALS:
    // Rows are counted from 0 within their section.
    void rowChosen(int section, int row);
    void rowDeleted(int section, int row);
    void actionClicked(int section);

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void rebuild();

    QList<Section> m_sections;
    QList<QList<QLabel*>> m_labels;
    Palette m_palette{QColor(0x2b, 0x2b, 0x2b), QColor(0xdd, 0xdd, 0xdd), QColor(0x88, 0x88, 0x88),
                      QColor(0x3a, 0x3a, 0x3a), QColor(0x44, 0x44, 0x44)};
    QVBoxLayout* m_layout = nullptr;
};
