// A downloading process for the kill test: loads the library as the
// application does, downloads one episode and exits 0 on completion, 3 on an
// error. The test kills it at random points and starts it again.
//
//   vexo_child <library> <stat domain> <albumid> <tvid> <vid> <file> <KB/s>
#include "tests/downloadmodule/VexoLibrary.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

class Callback : public IVELDDownloaderTaskCallBack {
public:
    void OnComplete(IVELDDownloaderTask*) override { finish(0); }
    void OnError(IVELDDownloaderTask*, uint32_t code) override {
        std::fprintf(stderr, "vexo_child: error %d\n", int32_t(code));
        finish(3);
    }
    void OnProcess(IVELDDownloaderTask*, unsigned long long&, unsigned long long&) override {}
    void OnStartTaskSuccess(IVELDDownloaderTask*) override {}
    int wait() {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [this] { return m_result >= 0; });
        return m_result;
    }

private:
    void finish(int result) {
        std::lock_guard lock(m_mutex);
        m_result = result;
        m_cv.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_result = -1;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 8) {
        std::fprintf(stderr, "usage: vexo_child <library> <stat domain> <albumid> <tvid> <vid> <file> <KB/s>\n");
        return 2;
    }
    VexoLibrary library(argv[1]);
    if (!library.ok()) {
        std::fprintf(stderr, "vexo_child: %s\n", library.error().c_str());
        return 2;
    }
    IVELDDownloaderCreator* creator = library.init(nullptr, nullptr, nullptr, clientEnvironment(argv[2]));
    if (!creator) return 2;
    IVELDDownloaderTask* task =
        creator->CreateTask(argv[3], argv[4], argv[5], argv[6], "child-uuid", "", "", "kill_12", false, false);
    if (!task) return 2;
    task->SetParam("ds_level", "5", 1);
    task->SetParam("user_level", "0", 1);
    task->SetSpeedLimit(uint32_t(std::strtoul(argv[7], nullptr, 10)));
    Callback callback;
    if (!task->Start()) return 2;
    task->RegisterTaskCallback(&callback);
    const int result = callback.wait();
    task->Stop(0);
    creator->DestroryTask(task);
    library.destroy();
    return result;
}
