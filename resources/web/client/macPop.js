// "macPop": the account is playing on too many devices at once.
(function () {
  "use strict";
  var content = document.getElementById("content");
  MC.clear(content);
  var box = MC.el("div", "pop");
  box.appendChild(MC.el("h2", "", "账号正在其他设备上播放"));
  box.appendChild(MC.el("p", "", "同一账号同时播放的设备数已达上限，请关闭其他设备上的播放后再试，或重新登录。"));
  var buttons = MC.el("div", "buttons");
  var close = MC.el("button", "secondary", "我知道了");
  close.addEventListener("click", function () { MC.call("closeConcurrenceView"); });
  var login = MC.el("button", "primary", "重新登录");
  login.addEventListener("click", function () { MC.call("showLoginWindowFrom", MC.param("source", "macPop")); });
  buttons.appendChild(close);
  buttons.appendChild(login);
  box.appendChild(buttons);
  content.appendChild(box);
  MC.ready();
})();
