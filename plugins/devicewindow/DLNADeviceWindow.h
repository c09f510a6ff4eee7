#pragma once

#include "foundation/DLNADeviceWindowDelegate.h"
#include "ui/ModalWindow.h"

#include <QList>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

class ColorTextButton;
class QLabel;
class QScrollArea;

// The television-device window: the devices found, one row each (names that
// several devices share carry the end of their id), a new search, and the
// user's choice, which it posts as "DLNA_TO_DEVICE" and keeps under
// "SELECTDLNADEVICE", both through its host. Drawn from the current theme,
// whose colours the host gives.
class DLNADeviceWindow : public ModalWindow {
    Q_OBJECT
public:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 330;
    static constexpr int kRowHeight = 44;

    explicit DLNADeviceWindow(DLNADeviceWindowHost& host, QWidget* parent = nullptr);

    void setDeviceList(const QVariantList& devices);
    QVariantMap selected() const { return m_selected; }
    void resetSelection() { m_selected.clear(); }

    // The rows as shown, top to bottom (the screenshots and tests read them).
    QList<ColorTextButton*> rows() const { return m_rows; }
    QString statusText() const;
    ColorTextButton* searchButton() const { return m_searchButton; }
    // What a click on row `index` does.
    void choose(int index);

private:
    void rebuildRows();

    const DLNADeviceWindowHost& m_theme;
    DLNADeviceWindowHost& m_host;
    QVariantList m_devices;
    QVariantMap m_selected;
    QVariantMap m_shownSelection;  // the choice the rows were drawn with
    QLabel* m_heading = nullptr;
    QLabel* m_status = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_list = nullptr;
    QList<ColorTextButton*> m_rows;
    ColorTextButton* m_searchButton = nullptr;
};

// The window as the player knows it: each one made for one showing; closing
// it posts "modalWindowClosed".
class DLNADeviceWindowController : public DLNADeviceWindowDelegate {
public:
    explicit DLNADeviceWindowController(DLNADeviceWindowHost& host);
    ~DLNADeviceWindowController() override;

    void setDeviceList(const QVariantList& devices) override;
    int showModalWindow() override;
    QVariantMap selectDevice() const override;
    void showLostConnectView() override {}
    void resetDevice() override;

    DLNADeviceWindow* window() const { return m_window; }

private:
    DLNADeviceWindowHost& m_host;
    QPointer<DLNADeviceWindow> m_window;
};
