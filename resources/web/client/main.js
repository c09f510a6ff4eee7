// "main": the home page (channel 101) and the channel pages, from the service.
(function () {
  "use strict";
  var content = document.getElementById("content");
  var channel = MC.param("channel", "101");
  var loads = 0;
  var historyRow = MC.el("section", "row history");

  function timeText(seconds) {
    var s = Math.max(0, Math.floor(seconds));
    var m = Math.floor(s / 60);
    return (m < 10 ? "0" : "") + m + ":" + (s % 60 < 10 ? "0" : "") + (s % 60);
  }

  // "继续观看": the newest play records, on the home page only.
  function renderHistory(text) {
    MC.clear(historyRow);
    var records = [];
    try { records = JSON.parse(text || "[]"); } catch (e) { records = []; }
    if (channel !== "101" || !Array.isArray(records) || !records.length) return;
    var head = MC.el("div", "row-head");
    head.appendChild(MC.el("h2", "", "继续观看"));
    historyRow.appendChild(head);
    var grid = MC.el("div", "grid");
    records.slice(0, 5).forEach(function (r) {
      var item = { albumId: String(r.albumId || ""), tvId: String(r.tvId || ""), vid: String(r.videoId || ""),
                   channelId: String(r.channelId || ""), title: r.tvName || r.albumName || "",
                   subtitle: r.videoPlayTime ? "观看至 " + timeText(r.videoPlayTime) : "已看完",
                   pic: r.videoImageUrl || "" };
      var tile = MC.tile(item, function (it) { MC.play(it, "1"); });
      var remove = MC.el("button", "remove", "×");
      remove.title = "删除记录";
      remove.addEventListener("click", function (ev) {
        ev.stopPropagation();
        MC.call("deletePlayRecordByAlbumIdAndTvId", item.albumId, item.tvId);
        grid.removeChild(tile);
      });
      tile.querySelector(".pic").appendChild(remove);
      grid.appendChild(tile);
    });
    historyRow.appendChild(grid);
  }

  function refreshHistory() {
    if (MC.bridge && channel === "101") MC.bridge.getPlayRecordsByLoginStatus();
    else renderHistory("[]");
  }
  if (MC.bridge) MC.bridge.playRecordsReady.connect(renderHistory);

  function render(data) {
    MC.clear(content);
    content.appendChild(historyRow);
    var sections = (data && data.sections) || [];
    if (!sections.length) {
      content.appendChild(MC.el("p", "status", "暂无内容"));
      return;
    }
    sections.forEach(function (section, index) {
      var block = MC.el("section", index === 0 && channel === "101" ? "row focus" : "row");
      var head = MC.el("div", "row-head");
      head.appendChild(MC.el("h2", "", section.title));
      head.appendChild(MC.el("span", "more", "更多 ›"));
      block.appendChild(head);
      var grid = MC.el("div", "grid");
      (section.items || []).forEach(function (item) {
        grid.appendChild(MC.tile(item, function (it) { MC.play(it, "1"); }, function (it) {
          // A dated programme's chooser is titled by "albumName"; "name" is the tile's own title.
          MC.call("downloadFromHomepage", { albumId: it.albumId, tvId: it.tvId, vid: it.vid,
                                            channelId: it.channelId, sourceCode: it.sourceCode,
                                            albumName: it.albumName, name: it.title }).then(MC.unavailable);
        }));
      });
      block.appendChild(grid);
      content.appendChild(block);
    });
  }

  function load() {
    var mine = ++loads;
    MC.status("正在加载…");
    return MC.fetchData("/client/channel/" + encodeURIComponent(channel)).then(function (data) {
      if (mine !== loads) return;
      render(data);
      refreshHistory();
    }, function () {
      if (mine !== loads) return;
      MC.clear(content);
      content.appendChild(MC.el("p", "status", "网络不给力，请稍后重试"));
    });
  }

  MC.on("switchChannel", function (id) {
    if (!/^[0-9]+$/.test(String(id))) return;
    channel = String(id);
    load();
  });
  // The position of a video just watched, and records deleted elsewhere.
  MC.on("playEnd", function (json) {
    try { document.body.setAttribute("data-play-end", JSON.parse(json).tvid || ""); } catch (e) { /* not ours */ }
    refreshHistory();
  });
  MC.on("cancelPlayHistory", function (albumId, tvId) {
    if (albumId === undefined) { MC.clear(historyRow); return; }
    Array.prototype.slice.call(historyRow.querySelectorAll(".tile")).forEach(function (tile) {
      if (tile.getAttribute("data-tvid") === String(tvId)) tile.parentNode.removeChild(tile);
    });
  });

  // Ready once the scripts run: the catalogue arrives when the service answers.
  load();
  MC.ready();
})();
