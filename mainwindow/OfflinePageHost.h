#pragma once

class QWidget;

// The offline-download page the main window shows for channel 104 (built by
// the download pages); the steps the window runs on it when it comes up,
// before its own pop-ups and when it leaves the page.
class OfflinePageHost {
public:
    virtual ~OfflinePageHost() = default;
    virtual QWidget* offlineDonwloadView() = 0;
    virtual void uncheckSelectAll() = 0;
    virtual void cleanTheSelectedFilm() = 0;
    virtual void refreshCategoryFilterItemsArray() = 0;
    virtual void setDataWithNeedsDisplay() = 0;
    // Closes the page's filter drop-down when it is shown (a page not built
    // yet has none).
    virtual void checkToHideFilterView() = 0;
    virtual void hideBatchButtons() = 0;
    // Redraws the page in the theme just switched to (a page not built yet
    // reads it when it is).
    virtual void changeThemeStyle() = 0;
};
