#pragma once

#include "tests/support/SimModule.h"

#include <QByteArray>

#include <mutex>

// The crash-report host: accepts the multipart upload on "/upload" and keeps
// each one with its parts, so tests can read them back.
class SimCrashModule : public SimModule {
public:
    struct Upload {
        SimRequest request;
        QByteArray boundary;  // from the Content-Type header
        const SimFormPart* part(const QString& name) const;
    };

    const char* name() const override { return "crash"; }
    std::optional<SimReply> handle(const SimRequest& request, const SimContext& context) override;

    std::vector<Upload> uploads() const;
    void clearUploads();
    // The status answered to the next uploads (200 unless set).
    void setStatus(int status);

private:
    mutable std::mutex m_mutex;
    std::vector<Upload> m_uploads;
    int m_status = 200;
};
