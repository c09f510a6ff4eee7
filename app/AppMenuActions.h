#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// The application menu's actions: the open panel ("打开文件"), help,
// feedback, about and quit. Main thread.
class AppMenuActions : public QObject {
    Q_OBJECT
public:
    struct PickedFile {
        QString path;    // the first chosen file
        QString folder;  // the panel's folder when it closed
    };
    // Runs the open panel over `parent`, starting in `startFolder`; nothing
    // when cancelled.
    using FilePicker = std::function<std::optional<PickedFile>(const QString& startFolder, QWidget* parent)>;
    // The window the panel opens over: the player window while it is active,
    // else the main window.
    using ParentWindowSource = std::function<QWidget*()>;
    // Lowers a player or browser window pinned on top before a dialog runs
    // (they go back up on "modalWindowClosed").
    using FloatingWindowLowerer = std::function<void()>;
    using LocalFileTarget = std::function<void(const QString& path, const QString& type)>;
    using DialogRunner = std::function<void()>;

    explicit AppMenuActions(QObject* parent = nullptr);

    void openFile();
    void help();
    void feedback();
    void aboutApp();
    void quitApp();

    // The folder the open panel starts in.
    static QString openPanelStartFolder();
    // The help page on the product's web site.
    static QString helpPageAddress();

    void setFilePicker(FilePicker picker);
    void setParentWindowSource(ParentWindowSource source) { m_parentSource = std::move(source); }
    void setFloatingWindowLowerer(FloatingWindowLowerer lowerer) { m_lowerer = std::move(lowerer); }
    // The player controller's local-file entry.
    void setLocalFileTarget(LocalFileTarget target) { m_localFileTarget = std::move(target); }
    // Tests replace the modal about and feedback windows.
    void setAboutRunner(DialogRunner runner) { m_aboutRunner = std::move(runner); }
    void setFeedbackRunner(DialogRunner runner) { m_feedbackRunner = std::move(runner); }
    // Tests replace the termination of the application.
    void setTerminator(std::function<void()> terminator) { m_terminator = std::move(terminator); }

private:
    FilePicker m_picker;
    ParentWindowSource m_parentSource;
    FloatingWindowLowerer m_lowerer;
    LocalFileTarget m_localFileTarget;
    DialogRunner m_aboutRunner;
    DialogRunner m_feedbackRunner;
    std::function<void()> m_terminator;
};
