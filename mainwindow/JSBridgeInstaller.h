#pragma once

class QWebEngineView;
class QWebEngineScript;

// Puts the script bridge "JSHandler" on a web view that shows one of the
// program's own pages: a channel of its own with the view's bridge object,
// and the channel script on the main frame only.
void installJSBridge(QWebEngineView* view);

// The channel script the local pages connect through.
QWebEngineScript webChannelScript();
