// "search": the results for the keyword of the page's address.
(function () {
  "use strict";
  var content = document.getElementById("content");
  var keyword = MC.param("keyword").trim();

  function head(total) {
    var bar = MC.el("div", "search-head");
    bar.appendChild(MC.el("span", "", "搜索 “"));
    bar.appendChild(MC.el("em", "keyword", keyword));
    bar.appendChild(MC.el("span", "", "” 找到 " + total + " 个结果"));
    return bar;
  }

  // The albums among the results, each once, by its first result.
  function albumsOf(items) {
    var seen = {};
    return items.filter(function (it) {
      if (!it.albumId || seen[it.albumId]) return false;
      seen[it.albumId] = true;
      return true;
    });
  }

  // What the program's choosers read of an album: a dated show carries its source code.
  function albumDocInfo(it) {
    var doc = { albumId: it.albumId, albumTitle: it.albumName || it.title, albumImg: it.pic || "",
                channel: "," + (it.channelId || "") };
    if (it.sourceCode && it.sourceCode !== "0") doc.sourceCode = it.sourceCode;
    return doc;
  }

  // An album's bar: "离线" for the album, "选集" to choose its episodes and,
  // for a dated show, its play list.
  function albumBar(it) {
    var bar = MC.el("div", "album");
    bar.setAttribute("data-albumid", it.albumId);
    bar.appendChild(MC.el("h2", "", it.albumName || it.title));
    function button(cls, text, fn) {
      var b = MC.el("button", cls, text);
      b.addEventListener("click", fn);
      bar.appendChild(b);
    }
    button("offline", "离线", function () {
      MC.call("downloadFromWebview", { channel_id: it.channelId, albumDocInfo: albumDocInfo(it) }).then(MC.unavailable);
    });
    button("episodes", "选集", function () {
      MC.call("downloadListSelection", { channel_id: it.channelId, albumDocInfo: albumDocInfo(it) }).then(MC.unavailable);
    });
    if (it.sourceCode && it.sourceCode !== "0") {
      button("playlist", "播放列表", function () {
        MC.call("playListSelection", JSON.stringify({ albumId: it.albumId })).then(MC.unavailable);
      });
    }
    return bar;
  }

  function render(data) {
    MC.clear(content);
    var items = (data && data.items) || [];
    content.appendChild(head(items.length));
    if (!items.length) {
      content.appendChild(MC.el("p", "status", "没有找到相关视频，换个关键词试试"));
      return;
    }
    albumsOf(items).forEach(function (item) { content.appendChild(albumBar(item)); });
    var grid = MC.el("div", "grid");
    items.forEach(function (item) {
      grid.appendChild(MC.tile(item, function (it) { MC.play(it, "3"); }, function (it) {
        MC.call("searchDownload", JSON.stringify({ albumid: it.albumId, tvid: it.tvId, vid: it.vid,
                                                   channelid: it.channelId })).then(MC.unavailable);
      }));
    });
    content.appendChild(grid);
  }

  if (!keyword) {
    MC.clear(content);
    content.appendChild(MC.el("p", "status", "请输入搜索关键词"));
    MC.ready();
    return;
  }
  MC.fetchData("/client/search?key=" + encodeURIComponent(keyword)).then(render, function () {
    MC.clear(content);
    content.appendChild(head(0));
    content.appendChild(MC.el("p", "status", "网络不给力，请稍后重试"));
  });
  MC.ready();
})();
