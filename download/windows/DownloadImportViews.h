#pragma once

#include "ui/ColorTextButton.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include "ui/ProgressIndicator.h"

class ThemeManager;

// Clicks of the import views.
class DownloadImportViewDelegate {
public:
    virtual ~DownloadImportViewDelegate() = default;
    virtual void leftButtonClicked() {}
    virtual void rightButtonClicked() {}
    virtual void confirmButtonClicked() {}
};

// One step of an import of the older products' downloads: the welcome (a
// button per product), the progress, or the result.
class DownloadImportView : public QWidget {
    Q_OBJECT
public:
    enum Variant { Welcome, Progress, Result };
    DownloadImportView(Variant variant, QWidget* parent = nullptr);
    Variant variant() const { return m_variant; }
    DownloadImportViewDelegate* delegate = nullptr;
    ColorTextButton* ravloBtn() const { return m_left; }
    ColorTextButton* ravloWOXBtn() const { return m_right; }
    ColorTextButton* resultBtn() const { return m_result; }
    QLabel* progressTextField() const { return m_progressText; }
    QLabel* resultTextField() const { return m_resultText; }
    ProgressIndicator* progress() const { return m_progress; }
    QLabel* resultImage() const { return m_resultImage; }

    void setImportNumber(quint64 n);
    void setImportProgress(float percent);
    void setImportResult(bool success);
    // The result in words of its own (what came in, what did not and why).
    void setImportResult(bool success, const QString& text);
    // Texts and the product buttons in the theme's colours.
    void applyTheme(const ThemeManager& theme);
    void leftButtonClicked();
    void rightButtonClicked();
    void confirmButtonClicked();

private:
    Variant m_variant;
    QPointer<ColorTextButton> m_left, m_right, m_result;
    QPointer<QLabel> m_progressText, m_resultText, m_resultImage;
    QPointer<ProgressIndicator> m_progress;
    QPointer<QLabel> m_leftCaption, m_rightCaption;
};

// Shows one of the three variants at a time and hands the clicks on.
class DownloadImportViewController : public QWidget {
    Q_OBJECT
public:
    explicit DownloadImportViewController(unsigned type, QWidget* parent = nullptr);
    unsigned type() const { return m_type; }
    void setViewType(unsigned type);
    DownloadImportViewDelegate* delegate = nullptr;
    void setImportNumber(quint64 n);
    void setImportProgress(float percent);
    void setImportResult(bool success);
    void setImportResult(bool success, const QString& text);
    void applyTheme(const ThemeManager& theme);
    // The variant shown now, or none.
    DownloadImportView* shownView() const;
    DownloadImportView* view(DownloadImportView::Variant v) const { return m_views[v]; }

private:
    void changeView();
    unsigned m_type = 0;
    DownloadImportView* m_views[3];
};
