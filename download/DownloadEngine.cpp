/*
 * Holds one process-wide engine object whose download request does nothing.
 */
#include "download/DownloadEngine.h"

DownloadEngine& DownloadEngine::sharedDownloadEngine() {
    static DownloadEngine engine;
    return engine;
}

void DownloadEngine::downloadWithDic(const QVariantMap&, QWidget*, int) {}
