/*
 * Answers crash uploads by checking their parts, and keeps every POST to its path for later
 * reading. One mutex guards both the kept uploads and the status to answer. Readers get a copy of
 * the list, so later requests don't change what a test holds.
 */
#include "tests/support/SimCrashModule.h"

#include <QJsonObject>
#include <QRegularExpression>

namespace {

QByteArray boundaryOf(const QString& contentType) {
    // The back-reference makes quotes pair up: boundary="ab" and boundary=ab both give ab, while a
    // lone quote fails the match and gives an empty boundary.
    static const QRegularExpression pattern(QStringLiteral("^multipart/form-data;\\s*boundary=(\"?)([^\";]+)\\1\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = pattern.match(contentType);
    return m.hasMatch() ? m.captured(2).toUtf8() : QByteArray();
}

}  // namespace

const SimFormPart* SimCrashModule::Upload::part(const QString& name) const {
    // The first part of a repeated name wins. The pointer leads into this Upload, so it must not
    // outlive it.
    for (const SimFormPart& p : request.formParts)
        if (p.name == name) return &p;
    return nullptr;
}

std::optional<SimReply> SimCrashModule::handle(const SimRequest& request, const SimContext&) {
    if (request.path != QLatin1String("/upload")) return std::nullopt;
    if (request.method != "POST") return SimReply::text("method not allowed", 405);
    Upload upload{request, boundaryOf(request.headers.value("content-type"))};
    // The service wants the archive and its key.
    const bool complete = upload.part("velm_f") && !upload.part("velm_f")->fileName.isEmpty() && upload.part("mkey");

    std::lock_guard lock(m_mutex);
    // Stored before the completeness verdict, so an upload refused with 400 shows up in uploads()
    // too.
    m_uploads.push_back(upload);
    if (!complete) return SimReply::json(QJsonObject{{"code", "E00001"}}, 400);
    return SimReply::json(QJsonObject{{"code", m_status == 200 ? "A00000" : "E00002"}}, m_status);
}

std::vector<SimCrashModule::Upload> SimCrashModule::uploads() const {
    std::lock_guard lock(m_mutex);
    return m_uploads;
}

void SimCrashModule::clearUploads() {
    std::lock_guard lock(m_mutex);
    m_uploads.clear();
}

void SimCrashModule::setStatus(int status) {
    std::lock_guard lock(m_mutex);
    m_status = status;
}

std::unique_ptr<SimModule> makeSimCrashModule() { return std::make_unique<SimCrashModule>(); }
