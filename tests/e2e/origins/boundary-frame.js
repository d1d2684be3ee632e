// A frame of another origin inside the start page (boundary.js), doing what
// its mode asks: at once, or when the user clicks its button (click=1).
var here = location.protocol + "//" + location.host;

function loop(ms, each) {
  var end = Date.now() + ms;
  var n = 0;
  (function again() {
    if (Date.now() > end) return log("sent " + n);
    each(n++);
    setTimeout(again, 5);
  })();
}

var modes = {
  race: function () {
    var hidden = [];
    for (var i = 0; i < 8; i++) {
      var f = document.createElement("iframe");
      f.style.display = "none";
      f.src = START + "/nocontent?" + i;
      document.body.appendChild(f);
      hidden.push(f);
    }
    top.location.href = pageUrl(here, "/landed.html", "how=race");
    var n = 0;
    var end = Date.now() + 1000;
    var timer = setInterval(function () {
      hidden.forEach(function (f) { f.src = START + "/nocontent?" + n++; });
      if (Date.now() > end) clearInterval(timer);
    }, 1);
  },
  flood: function () {
    loop(3000, function (n) { top.location.href = pageUrl(here, "/landed.html", "how=flood-" + n); });
  },
  blank: function () {
    top.location.href = "about:blank";
  },
  downloads: function () {
    var a = document.createElement("a");
    a.href = START + "/attachment/frame.txt";
    a.download = "frame.txt";
    a.rel = "noreferrer";  // no Referer: the download's source cannot be named
    document.body.appendChild(a);
    a.click();
  },
  dialogs: function () {
    alert("frame alert");
    confirm("frame confirm");
    prompt("frame prompt");
    // A fresh empty frame of its own, whose window it reaches.
    var inner = document.createElement("iframe");
    document.body.appendChild(inner);
    inner.contentWindow.alert("nested frame alert");
    log("frame dialogs tried");
  }
};

if (params.click) {
  document.getElementById("button").onclick = function () { modes[params.mode](); };
} else {
  modes[params.mode]();
}
