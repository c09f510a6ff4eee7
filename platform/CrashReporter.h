#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

// Records a fatal signal (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL) of this
// process as a text report with a backtrace in a crash folder, then lets the
// signal take its default action. Reports left by earlier runs are "pending"
// until purged; the report this run would write is never among them, so the
// pending test may come before or after enable().
class CrashReporter {
public:
    static CrashReporter& shared();

    // The folder that holds the reports; enable() sets it too. Created when missing.
    void setFolder(const QString& folder);
    QString folder() const;

    // Installs the handlers for the signals above (and an alternate signal
    // stack for the calling and the main thread, so a stack overflow is still
    // recorded). The report path of this run is fixed here. False with a
    // reason when the folder cannot be made or a handler cannot be installed.
    bool enable(const QString& folder, QString* error = nullptr);
    // Puts back the handlers that were installed before enable().
    void disable();
    bool isEnabled() const;
    // Where this run's report would be written; empty before enable().
    QString reportPathOfThisRun() const;

    bool hasPendingReport() const;
    // The pending reports, oldest first.
    QStringList pendingReportPaths() const;
    // The text of every pending report, oldest first, separated by a blank
    // line; nothing (and the reason) when there is none or it cannot be read.
    std::optional<QByteArray> pendingReport(QString* error = nullptr) const;
    // Removes the pending reports; false when one could not be removed.
    bool purgePendingReport();

private:
    CrashReporter() = default;
    QString folderLocked() const;

    mutable std::mutex m_mutex;
    QString m_folder;
    QString m_ownReportPath;
    bool m_enabled = false;
};
