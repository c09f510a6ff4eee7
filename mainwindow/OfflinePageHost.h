#pragma once

class QWidget;

// The offline-download page the main window shows for channel 104 (built by
// the download pages); the steps the window runs on it when it comes up.
class OfflinePageHost {
public:
    virtual ~OfflinePageHost() = default;
    virtual QWidget* offlineDonwloadView() = 0;
    virtual void uncheckSelectAll() = 0;
    virtual void cleanTheSelectedFilm() = 0;
    virtual void refreshCategoryFilterItemsArray() = 0;
    virtual void setDataWithNeedsDisplay() = 0;
};
