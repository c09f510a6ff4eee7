// The television-device window with 50 renderers on a network of its own,
// beside a plain Qt list of the same rows. The renderers are the tests' fake
// ones, each on a host in a network namespace; the casting stack finds them
// as the program does. The measured work, at 5 and at 50 of the found rows:
// the list made from the reports, the window shown, the search's end showing
// the list again, and a scroll to its end. Each figure is the GUI thread's CPU
// time over that work, painting included (offscreen); the sides take turns.
// Needs root (the namespaces).
//
//   bench_devices [rounds] [renderers]
#include "bench/BenchEvents.h"
#include "bench/BenchStats.h"
#include "casting/CGUpnp.h"
#include "casting/KW_DLNAFramework/KW_ControlPoint.h"
#include "plugins/devicewindow/DLNADeviceWindow.h"
#include "player/DeviceWindowLoader.h"
#include "foundation/ThemeManager.h"
#include "player/CastDeviceList.h"
#include "tests/casting/CastingRecorder.h"
#include "tests/support/FakeUpnpDevice.h"
#include "tests/support/NetLab.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <memory>

namespace {

using Reports = QList<QPair<QString, QString>>;  // uuid, friendly name

double deviceWindow(const Reports& reports, const ThemeManager& theme) {
    const double start = bench::threadCpuMs();
    {
        CastDeviceList devices;
        for (const auto& [uuid, name] : reports) devices.addRenderer(uuid, name, 0);
        DeviceWindowLoader host(theme, QString());
        DLNADeviceWindow window(host);
        window.setDeviceList(devices.toVariantList());
        window.show();
        bench::settle();
        // The search's end shows the list again.
        window.setDeviceList(devices.toVariantList());
        bench::settle();
        if (auto* scroll = window.findChild<QScrollArea*>()) {
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        }
        bench::settle();
    }
    bench::settle();
    return bench::threadCpuMs() - start;
}

double plainList(const Reports& reports) {
    const double start = bench::threadCpuMs();
    {
        QListWidget list;
        list.resize(DLNADeviceWindow::kWidth, DLNADeviceWindow::kRowHeight * 4);
        const auto fill = [&] {
            list.clear();
            for (const auto& [uuid, name] : reports) {
                auto* item = new QListWidgetItem(name + QStringLiteral("  · DLNA"), &list);
                item->setData(Qt::UserRole, uuid);
                item->setSizeHint(QSize(DLNADeviceWindow::kWidth, DLNADeviceWindow::kRowHeight));
            }
        };
        fill();
        list.show();
        bench::settle();
        fill();
        bench::settle();
        list.scrollToBottom();
        bench::settle();
    }
    bench::settle();
    return bench::threadCpuMs() - start;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const int count = argc > 2 ? std::max(5, std::atoi(argv[2])) : 50;
    QString why;
    if (!NetLab::available(&why)) {
        std::printf("device window with %d renderers: not measured (%s)\n", count, qPrintable(why));
        return 0;
    }
    QTemporaryDir home;
    NetLab lab;
    std::vector<std::unique_ptr<FakeRenderer>> renderers;
    for (int i = 0; i < count; ++i) {
        renderers.push_back(std::make_unique<FakeRenderer>(lab.addHost(), QStringLiteral("客厅电视 %1").arg(i + 1)));
    }
    if (!FakeUpnpDevice::waitForAnnouncements())
        qWarning("bench: the renderers' announcements were not heard");

    CastingRecorder recorder;
    CGUpnp upnp(CGUpnp::programFolders());
    upnp.setDocumentRoot(home.path());
    upnp.setResourceFolder(QStringLiteral(MC_RESOURCES_BUILD_DIR "/casting"));
    upnp.setFindDeviceType(1);
    QElapsedTimer found;
    found.start();
    upnp.start(&recorder, &recorder);
    upnp.search();
    const bool all = waitUntil([&] { return recorder.renderers.size() >= count; }, 60000);
    std::printf("the casting stack found %lld of %d renderers in %lld ms\n", qlonglong(recorder.renderers.size()), count,
                qlonglong(found.elapsed()));
    if (!all) return 1;

    ThemeManager theme;
    const Reports reports = recorder.renderers.mid(0, count);
    const std::vector<int> sizes{5, count};
    std::map<int, bench::Pair> pairs;
    for (int n : sizes) {
        pairs[n] = {"device window, " + std::to_string(n) + " renderers: list, show, search end, scroll", "ms", {}, {}};
    }
    // Round 0 warms fonts and caches and is not counted.
    for (int round = 0; round <= rounds; ++round) {
        for (int n : sizes) {
            const Reports rows = reports.mid(0, n);
            double a = 0, b = 0;
            if (round % 2 == 0) a = deviceWindow(rows, theme);
            b = plainList(rows);
            if (round % 2 != 0) a = deviceWindow(rows, theme);
            if (round == 0) continue;
            pairs[n].a.push_back(a);
            pairs[n].b.push_back(b);
        }
    }
    for (int n : sizes) bench::print(pairs[n], "the device window:", "a plain QListWidget:", 2.0);
    const double small = bench::median(pairs[sizes.front()].a), large = bench::median(pairs[sizes.back()].a);
    const double rows = double(sizes.back()) / sizes.front();
    const double grew = small > 0 ? large / small : 0;
    std::printf("device window: %.1fx the cost for %.0fx the renderers   goal <= %.0fx: %s\n", grew, rows, rows,
                grew <= rows ? "met" : "NOT met");
    return 0;
}
