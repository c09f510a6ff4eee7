// Shared by every mode of client.html: the parameters of the page's own
// address, the bridge object "JSHandler", the page functions native code
// calls, and helpers that build the page from data (text only, never markup).
(function () {
  "use strict";
  var MODES = { main: "main.js", search: "search.js", macCheck: "macCheck.js", macPop: "macPop.js" };
  var params = new URLSearchParams(window.location.search);
  var handlers = {};
  var state = { authCookie: "", signedIn: false };

  var MC = window.MC = {
    params: params,
    param: function (name, fallback) { var v = params.get(name); return v === null ? (fallback || "") : v; },
    state: state,
    bridge: null,
    // A mode's own reaction to a page function.
    on: function (name, fn) { (handlers[name] = handlers[name] || []).push(fn); },
    el: function (tag, cls, text) {
      var node = document.createElement(tag);
      if (cls) node.className = cls;
      if (text !== undefined && text !== null) node.textContent = String(text);
      return node;
    },
    clear: function (node) { while (node.firstChild) node.removeChild(node.firstChild); },
    status: function (text) {
      var node = document.getElementById("status");
      if (node) node.textContent = text || "";
    },
    // The service's address, as handed in by the program.
    api: function (path) { return MC.param("host").replace(/\/+$/, "") + path; },
    fetchData: function (path) {
      return fetch(MC.api(path), { credentials: "omit" }).then(function (reply) {
        if (!reply.ok) throw new Error("HTTP " + reply.status);
        return reply.json();
      }).then(function (body) {
        if (!body || body.code !== "A00000") throw new Error("code " + (body && body.code));
        return body.data;
      });
    },
    call: function (name) {
      var args = Array.prototype.slice.call(arguments, 1);
      if (!MC.bridge || typeof MC.bridge[name] !== "function") return Promise.resolve(undefined);
      return new Promise(function (resolve) { MC.bridge[name].apply(MC.bridge, args.concat([resolve])); });
    },
    // A tile of the catalogue: picture, mark, title and line below.
    tile: function (item, onPlay, onDownload) {
      var card = MC.el("div", "tile");
      card.setAttribute("data-tvid", item.tvId || "");
      var pic = MC.el("div", "pic");
      var img = MC.el("img");
      img.alt = "";
      if (/^https?:/.test(item.pic || "")) img.src = item.pic;
      pic.appendChild(img);
      if (item.mark) pic.appendChild(MC.el("span", "mark", item.mark));
      if (onDownload) {
        var dl = MC.el("button", "download", "下载");
        dl.addEventListener("click", function (ev) { ev.stopPropagation(); onDownload(item); });
        pic.appendChild(dl);
      }
      card.appendChild(pic);
      card.appendChild(MC.el("div", "title", item.title));
      card.appendChild(MC.el("div", "subtitle", item.subtitle));
      card.addEventListener("click", function () { onPlay(item); });
      return card;
    },
    play: function (item, playSource) {
      return MC.call("playMovie", { albumid: item.albumId, tvid: item.tvId, vid: item.vid,
                                    channelid: item.channelId, name: item.title, playsource: playSource });
    },
    unavailable: function (taken) {
      if (taken === false) MC.call("showAlert", "离线下载暂不可用", "当前版本暂不支持离线下载，请稍后再试。");
    }
  };

  // The shape the purchase page's script (macCheck) reads.
  var plainParams = {};
  params.forEach(function (value, key) { if (!(key in plainParams)) plainParams[key] = value; });
  window.MCClient = {
    params: plainParams,
    call: function () { MC.call.apply(null, arguments); },
    element: function (tag, cls, text) { return MC.el(tag, cls, text); }
  };
  Object.defineProperty(window.MCClient, "bridge", { get: function () { return MC.bridge; } });
  if (MC.param("nooverflow") === "true") document.documentElement.classList.add("nooverflow");

  function dispatch(name, args) {
    (handlers[name] || []).forEach(function (fn) { fn.apply(null, args); });
  }
  function pageFunction(name, fn) {
    window[name] = function () {
      var args = Array.prototype.slice.call(arguments);
      if (fn) fn.apply(null, args);
      dispatch(name, args);
    };
  }

  pageFunction("setAuthCookie", function (cookie) { state.authCookie = typeof cookie === "string" ? cookie : ""; });
  pageFunction("clientLogin", function () { state.signedIn = true; });
  pageFunction("clientLogout", function () { state.signedIn = false; });
  pageFunction("changeSkin", function (skin) {
    if (!/^[A-Za-z]+$/.test(skin || "")) return;
    document.body.className = "skin-" + skin;
  });
  pageFunction("switchChannel");
  pageFunction("playEnd");
  pageFunction("cancelFavorite");
  pageFunction("cancelPlayHistory");

  window.changeSkin(MC.param("skin", "BlackTheme"));

  function startMode(mode) {
    var file = MODES[mode];
    if (!file) { MC.status("页面参数有误"); return; }
    var script = document.createElement("script");
    script.src = "client/" + file;
    // A mode that does not say so itself is ready once its script ran.
    script.onload = function () { MC.ready(); };
    document.body.appendChild(script);
  }

  // The mode's script calls MC.ready once it is drawn far enough to be used.
  MC.ready = function () {
    if (MC.bridge && !MC.readyReported) {
      MC.readyReported = true;
      MC.bridge.handleJavaScriptAvaliable();
    }
  };

  var mode = MC.param("pageType", "main");
  if (typeof QWebChannel === "undefined" || typeof qt === "undefined" || !qt.webChannelTransport) {
    startMode(mode);  // opened outside the program
    return;
  }
  new QWebChannel(qt.webChannelTransport, function (channel) {
    MC.bridge = channel.objects.JSHandler;
    window.JSHandler = MC.bridge;
    startMode(mode);
  });
})();
