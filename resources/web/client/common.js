// The bundled page's shared part: reads the page's parameters from its own
// address, connects to the native bridge "JSHandler" and loads the script of
// the mode "pageType" names.
(function () {
  "use strict";
  var modes = { main: "main.js", search: "search.js", macPop: "macPop.js", macCheck: "macCheck.js" };

  function parameters() {
    var out = {};
    var query = window.location.search.replace(/^\?/, "");
    query.split("&").forEach(function (pair) {
      if (!pair) return;
      var at = pair.indexOf("=");
      var key = decodeURIComponent(at < 0 ? pair : pair.slice(0, at));
      var value = at < 0 ? "" : decodeURIComponent(pair.slice(at + 1).replace(/\+/g, " "));
      if (!(key in out)) out[key] = value;
    });
    return out;
  }

  var client = window.MCClient = {
    params: parameters(),
    bridge: null,
    // Calls the bridge when it offers the call; quietly nothing otherwise.
    call: function (name) {
      var args = Array.prototype.slice.call(arguments, 1);
      if (client.bridge && typeof client.bridge[name] === "function") client.bridge[name].apply(client.bridge, args);
    },
    element: function (tag, className, text) {
      var e = document.createElement(tag);
      if (className) e.className = className;
      if (text !== undefined) e.textContent = text;
      return e;
    },
    onReady: null
  };

  if (client.params.nooverflow === "true") document.documentElement.classList.add("nooverflow");

  function connected() {
    if (typeof client.onReady === "function") client.onReady();
    client.call("handleJavaScriptAvaliable");
  }

  function connect() {
    if (typeof QWebChannel === "undefined" || typeof qt === "undefined") {
      connected();  // opened outside the program
      return;
    }
    new QWebChannel(qt.webChannelTransport, function (channel) {
      client.bridge = channel.objects.JSHandler;
      window.JSHandler = client.bridge;
      connected();
    });
  }

  var mode = modes[client.params.pageType];
  if (!mode) {
    connect();
    return;
  }
  var script = document.createElement("script");
  script.src = "client/" + mode;
  script.onload = connect;
  script.onerror = connect;
  document.body.appendChild(script);
})();
