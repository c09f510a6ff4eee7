// The purchase page over the player ("macCheck"): why it opened, buying the
// episode, continuing without membership, or closing it.
(function () {
  "use strict";
  var client = window.MCClient;
  var reasons = {
    "1": "开通会员，即可观看完整视频",
    "2": "试看已结束，开通会员观看完整视频",
    "6": "您已退出登录，登录会员账号后继续观看",
    "7": "该视频需要购买后观看"
  };
  // Opened in the membership purchase window: why a membership is needed,
  // what it gives, the way on to the service's order page, and closing.
  var purchase = {
    "vip": "开通会员，尊享会员专属影片与特权",
    "1080": "1080P高清下载为会员专享，开通会员即可下载",
    "speed": "下载加速为会员专享，开通会员即可加速"
  };
  // What a membership gives; the order page then offers the plans and prices.
  var offers = [
    "会员专属影片，热门大片抢先看",
    "1080P高清画质在线观看与下载",
    "离线下载加速，下载更快",
    "跳过片头广告"
  ];
  var content = document.getElementById("content");
  var box = client.element("div", "check");
  box.appendChild(client.element("h2", "", "会员专享"));
  var status = document.getElementById("status");
  if (status) status.textContent = "";
  if (client.params.popType) {
    box.appendChild(client.element("p", "reason", purchase[client.params.popType] || purchase["vip"]));
    var list = client.element("ul", "offers");
    offers.forEach(function (text) { list.appendChild(client.element("li", "", text)); });
    box.appendChild(list);
    var buy = client.element("button", "primary", "立即开通");
    buy.id = "buy";
    buy.addEventListener("click", function () { client.call("openVipOrderPage"); });
    var done = client.element("button", "secondary", "关闭");
    done.addEventListener("click", function () { client.call("closeBuyVIPWindow"); });
    box.appendChild(buy);
    box.appendChild(done);
    content.appendChild(box);
    document.title = "会员专享";
    document.addEventListener("contextmenu", function (e) { e.preventDefault(); });
    return;
  }
  box.appendChild(client.element("p", "reason", reasons[client.params.source] || reasons["1"]));
  // On to the service's order page of the episode, in this same view.
  var buyVideo = client.element("button", "primary", "购买本片");
  buyVideo.id = "buy";
  buyVideo.addEventListener("click", function () { client.call("openVipOrderPage"); });
  box.appendChild(buyVideo);
  var later = client.element("button", "secondary", "继续观看");
  later.id = "later";
  later.addEventListener("click", function () { client.call("continuePlayWithoutVIP"); });
  var close = client.element("button", "secondary", "关闭");
  close.id = "close";
  close.addEventListener("click", function () { client.call("closePermissionView"); });
  box.appendChild(later);
  box.appendChild(close);
  content.appendChild(box);
  document.title = "会员专享";
  document.addEventListener("contextmenu", function (e) { e.preventDefault(); });
})();
