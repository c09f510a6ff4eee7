#pragma once

class QWebEngineView;
class QWebEngineScript;

// Puts the script bridge "JSHandler" on a web view that shows the program's
// own page (a BridgedWebPage: the bridge only while the bundled page shows),
// for views outside the main window such as the player's purchase page.
void installJSBridge(QWebEngineView* view);

// The channel script the local pages connect through.
QWebEngineScript webChannelScript();
