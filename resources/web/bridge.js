// Connects the page to the native bridge object "JSHandler" and tells it the
// page's scripts are ready. Native code calls the functions defined here.
(function () {
  "use strict";
  var authCookie = "";

  window.setAuthCookie = function (cookie) { authCookie = cookie || ""; };
  window.switchChannel = function () {};
  window.changeSkin = function () {};
  window.playEnd = function () {};
  window.cancelFavorite = function () {};
  window.cancelPlayHistory = function () {};

  function ready(handler) {
    window.JSHandler = handler;
    document.getElementById("status").textContent = "";
    handler.handleJavaScriptAvaliable();
  }

  if (typeof QWebChannel === "undefined" || typeof qt === "undefined") {
    return;  // opened outside the program
  }
  new QWebChannel(qt.webChannelTransport, function (channel) {
    ready(channel.objects.JSHandler);
  });
})();
