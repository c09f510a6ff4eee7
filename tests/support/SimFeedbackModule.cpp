/*
 * Hands out numbered tickets and accepts a form only against one that is still open. The page
 * request adds a ticket to the open set and the form request takes it out, so the page must be
 * asked first. The counter and the set share one mutex, held from taking the ticket to the reply.
 */
#include "tests/support/SimModule.h"

#include <QJsonObject>
#include <QSet>

#include <mutex>

namespace {

// The feedback service: a ticket page, then the form that must carry a ticket
// the page handed out. Each ticket is good for one form.
class SimFeedbackModule : public SimModule {
public:
    const char* name() const override { return "feedback"; }

    std::optional<SimReply> handle(const SimRequest& request, const SimContext&) override {
        if (request.path == QLatin1String("/f/b/p.html")) {
            if (request.method != QLatin1String("GET") && request.method != QLatin1String("HEAD")) {
                return SimReply::text("method not allowed", 405);
            }
            std::lock_guard lock(m_mutex);
            // Zero-padded to six digits: the first ticket is fbt000001. A HEAD request issues one
            // as well.
            const QString ticket = QStringLiteral("fbt%1").arg(++m_issued, 6, 10, QLatin1Char('0'));
            m_open.insert(ticket);
            return SimReply::text(ticket.toUtf8(), 200, "text/plain; charset=utf-8");
        }
        if (request.path == QLatin1String("/f/b/s.html")) {
            if (request.method != QLatin1String("POST")) return SimReply::text("method not allowed", 405);
            // Checked before the ticket is touched, so a form sent with the wrong content type can
            // be sent again with the same ticket.
            if (!request.headers.value("content-type").startsWith("application/x-www-form-urlencoded")) {
                return SimReply::json(QJsonObject{{"code", "E00002"}, {"msg", "form expected"}}, 400);
            }
            const QString ticket = request.params.value("ticket");
            std::lock_guard lock(m_mutex);
            // Looking up and removing are one step, so of two forms with the same ticket only one
            // gets through. The ticket is spent even if the fields below turn out to be missing.
            if (!m_open.remove(ticket)) {
                return SimReply::json(QJsonObject{{"code", "E00001"}, {"msg", "invalid ticket"}});
            }
            if (request.params.value("content").isEmpty() || request.params.value("fb_class").isEmpty()) {
                return SimReply::json(QJsonObject{{"code", "E00003"}, {"msg", "missing fields"}});
            }
            return SimReply::json(QJsonObject{{"code", "A00000"}, {"data", QJsonObject{{"id", ticket}}}});
        }
        return std::nullopt;
    }

private:
    std::mutex m_mutex;
    int m_issued = 0;
    QSet<QString> m_open;
};

}  // namespace

std::unique_ptr<SimModule> makeSimFeedbackModule() { return std::make_unique<SimFeedbackModule>(); }
