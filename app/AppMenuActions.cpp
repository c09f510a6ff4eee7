/*
 * Carries out the application menu's commands, each through a replaceable function with a built-in
 * fallback where one is needed. Opening a file goes from the remembered folder to the picker, then
 * to the local-file target, and ends by storing the folder for the next time. The two dialogs
 * first lower pinned windows and then run modally.
 */
#include "app/AppMenuActions.h"

#include "ui/AboutWindowController.h"
#include "ui/FeedbackWindowController.h"
#include "player/LocalFileTypes.h"
#include "foundation/ServiceConfig.h"
#include "platform/UserDefaults.h"
#include "foundation/Utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

// The settings key that openFile writes and openPanelStartFolder reads; both must use the same
// one.
const QString kCustomSelectDirectory = QStringLiteral("CUSTOMSELECTDIRECTORY");

std::optional<AppMenuActions::PickedFile> runOpenPanel(const QString& startFolder, QWidget* parent) {
    QFileDialog panel(parent);
    panel.setFileMode(QFileDialog::ExistingFile);
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    panel.setNameFilter(LocalFileTypes::videoNameFilter());
    // A start folder that names no folder leaves the panel's own default.
    if (QFileInfo(startFolder).isDir()) panel.setDirectory(startFolder);
    if (panel.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = panel.selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    // The folder is taken from the panel after it closes, so it reflects where the user navigated,
    // not where the panel started.
    return AppMenuActions::PickedFile{chosen.first(), panel.directory().absolutePath()};
}

}  // namespace

AppMenuActions::AppMenuActions(QObject* parent) : QObject(parent), m_picker(&runOpenPanel) {}

void AppMenuActions::setFilePicker(FilePicker picker) {
    // An empty picker restores the built-in panel, so openFile can call m_picker without testing
    // it.
    m_picker = picker ? std::move(picker) : FilePicker(&runOpenPanel);
}

QString AppMenuActions::openPanelStartFolder() {
    return LocalFileTypes::openPanelStartFolder(UserDefaults::standard().stringForKey(kCustomSelectDirectory));
}

QString AppMenuActions::helpPageAddress() {
    return ServiceConfig::instance().host(QStringLiteral("www")) + QStringLiteral("/mac/player/help/index.html");
}

void AppMenuActions::openFile() {
    QWidget* parent = m_parentSource ? m_parentSource() : nullptr;
    const std::optional<PickedFile> picked = m_picker(openPanelStartFolder(), parent);
    // A cancelled panel or an empty path returns here, which leaves the remembered folder as it
    // was.
    if (!picked || picked->path.isEmpty()) return;
    if (m_localFileTarget) m_localFileTarget(picked->path, QStringLiteral("03"));
    UserDefaults::standard().setObject(QDir(picked->folder).absolutePath(), kCustomSelectDirectory);
}

void AppMenuActions::help() { Utils::openSafari(helpPageAddress()); }

void AppMenuActions::feedback() {
    // Runs before the runner is looked at, so a replaced dialog gets the lowering too.
    if (m_lowerer) m_lowerer();
    if (m_feedbackRunner) {
        m_feedbackRunner();
        return;
    }
    FeedbackWindowController controller(QStringLiteral("statusbar"));
    controller.runModal();
}

void AppMenuActions::aboutApp() {
    if (m_lowerer) m_lowerer();
    if (m_aboutRunner) {
        m_aboutRunner();
        return;
    }
    // The window lives on the stack, which works because runModal holds this function until the
    // dialog is done.
    AboutWindowController controller;
    controller.runModal();
}

void AppMenuActions::quitApp() {
    if (m_terminator) m_terminator();
    else QCoreApplication::quit();
}
