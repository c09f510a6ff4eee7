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

  function render(data) {
    MC.clear(content);
    var items = (data && data.items) || [];
    content.appendChild(head(items.length));
    if (!items.length) {
      content.appendChild(MC.el("p", "status", "没有找到相关视频，换个关键词试试"));
      return;
    }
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
