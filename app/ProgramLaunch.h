#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class AppDelegate;
class SingleInstance;

// What the program does from its entry up to the event loop: one running
// program per user, later launches handing their addresses and files to it,
// and the start-up sequence. main() and the journey tests run this same code.
class ProgramLaunch {
public:
    // Process-wide settings that must come before the application object
    // and before any thread exists.
    static void prepareProcess();
    // The names the application object carries.
    static void nameApplication();
    // SIGTERM and SIGINT end the event loop as a quit does, whatever the
    // windows do; once, after the application object exists.
    static void installTerminationHandler();
    // The program's event loop; ends at once when a termination signal came
    // before it started.
    static int exec();

    ProgramLaunch();
    ~ProgramLaunch();
    ProgramLaunch(const ProgramLaunch&) = delete;
    ProgramLaunch& operator=(const ProgramLaunch&) = delete;

    // Starts the program for `arguments` (the command line, program name
    // first). False when this launch is done instead: handed over to the
    // running program, or one is there that did not take it; `exitCode`
    // then says how it ended.
    bool start(const QStringList& arguments, const QString& currentDir, int& exitCode);

    // The started program's delegate; null before start() or when it was handed over.
    AppDelegate* delegate() const { return m_delegate.get(); }

private:
    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<AppDelegate> m_delegate;
};
