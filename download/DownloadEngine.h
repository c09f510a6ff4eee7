#pragma once

#include <QVariantMap>

class QWidget;

// The client of a local download service. The service on the loopback port
// is not run by this program (an unauthenticated local port would let any
// local process queue downloads), so the one entry the program calls, the
// URL-scheme download request, does nothing.
class DownloadEngine {
public:
    static DownloadEngine& sharedDownloadEngine();
    void downloadWithDic(const QVariantMap& request, QWidget* alertWindow, int source);

    int initDownloadNum() const { return m_initDownloadNum; }
    int downloadNum() const { return m_downloadNum; }

private:
    DownloadEngine() = default;
    int m_initDownloadNum = -1;
    int m_downloadNum = 0;
};
