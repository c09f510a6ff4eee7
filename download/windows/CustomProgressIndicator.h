#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>

class ControlButton;
class DownloadThemeManager;

// The progress bar of one download row: a thin rounded bar with the percent
// at its right end, "已完成" with an icon once complete, or the failure text.
// Every status it is given also goes to its delegate, the row's pause button.
class CustomProgressIndicator : public QWidget {
    Q_OBJECT
public:
    explicit CustomProgressIndicator(QWidget* parent = nullptr);
    int downloadState() const { return m_downloadState; }
    // `failureText` replaces the general failure text of status 4.
    void setDownloadState(int status, const QString& failureText = QString());
    double value() const { return m_value; }
    // Stores the percent and shows it as the text, whatever the status.
    void setValue(double percent);
    QString textContext() const { return m_textContext; }
    void setTextContext(const QString& text);
    ControlButton* delegate() const { return m_delegate; }
    void setDelegate(ControlButton* button) { m_delegate = button; }
    void changeThemeStye(const DownloadThemeManager& theme);

    // What a drawing shows, for the row and its tests.
    enum class Look { Nothing, Bar, Completion };
    Look look() const;
    // The filled part's width over the track's (0 with no fill).
    double fillFraction() const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    int m_downloadState = 0;
    double m_value = 0;
    QString m_textContext;
    QPointer<ControlButton> m_delegate;
    QColor m_backgroundColor, m_frontgroundColor;
    QImage m_completeImage;
    QColor m_percentColor = QColor::fromRgbF(0.6f, 0.6f, 0.6f);
    QColor m_completeColor = QColor(69, 176, 0);
};
