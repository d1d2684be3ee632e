// The start page of the window's boundary test. A frame of the same site
// (the other port) and one of another site (localhost) try what a hostile
// page would: take the top level, start the user's browser, empty the
// window, download in the start page's name and show dialogs over it; the
// start page's own links and downloads must still work. The test clicks
// where the page says it is ready ("ready for click N").
var api = {
  writeFileOnSuccess: function () { api.wrote = true; },
  writeFileOnError: function () { api.wrote = false; }
};
var SAME_SITE = OTHER;
var CROSS_SITE = "http://localhost:" + params.b;

function stillHere(step) {
  log("checking " + step);
  api.wrote = undefined;
  api.writeFile("boundary.txt", step, false);
  log(api.wrote === true ? "kept the window after " + step : "FAIL lost the bridge after " + step);
}

function frame(origin, extra, attributes) {
  var f = document.createElement("iframe");
  f.className = "target";
  for (var name in attributes || {}) f.setAttribute(name, attributes[name]);
  f.src = pageUrl(origin, "/boundary-frame.html", "mode=" + params.mode + (extra ? "&" + extra : ""));
  document.body.appendChild(f);
  return f;
}

function link(number, href, target) {
  var a = document.createElement("a");
  a.className = "target";
  a.style.top = (number - 1) * 80 + "px";
  a.href = href;
  a.textContent = href;
  if (target) a.target = target;
  document.body.appendChild(a);
}

function after(ms, fn) { setTimeout(fn, ms); }

function done() {
  log("done");
  document.title = "close the window";
}

// Steps run one after another: [what, action, milliseconds to wait].
function steps(list) {
  var i = 0;
  (function next() {
    if (i === list.length) return done();
    var step = list[i++];
    step[1]();
    after(step[2], function () {
      if (step[0]) stillHere(step[0]);
      next();
    });
  })();
}

var frames = [];
function remove() { while (frames.length) frames.pop().remove(); }

var modes = {
  // A same-site frame sends the top level to its own page while its hidden
  // frames load start-origin addresses, round after round.
  race: function () {
    var list = [];
    for (var round = 1; round <= 6; round++) {
      (function (round) {
        list.push(["race " + round, function () {
          remove();
          frames.push(frame(SAME_SITE, "round=" + round));
        }, 2000]);
      })(round);
    }
    steps(list);
  },
  // Frames send the top level elsewhere in a loop: without a click, then
  // after the user's click inside a frame of another site.
  flood: function () {
    steps([
      ["flood without a click", function () { frames.push(frame(SAME_SITE, "")); }, 4000],
      [null, function () { remove(); frames.push(frame(CROSS_SITE, "click=1")); }, 1500],
      [null, function () { log("ready for click 1"); }, 4500],
      ["flood after a click", function () {}, 500]
    ]);
  },
  // The start page's own links, clicked by the user; and a window that its
  // script opens without a click.
  links: function () {
    link(1, "mailto:someone@example.com");
    link(2, pageUrl(START, "/help.html", "how=new-window"), "_blank");
    link(3, "about:blank?x");
    link(4, pageUrl(OTHER, "/landed.html", "how=clicked"));
    var list = [["window.open without a click", function () {
      window.open(pageUrl(OTHER, "/landed.html", "how=opened"));
    }, 1000]];
    for (var n = 1; n <= 4; n++) {
      (function (n) {
        list.push(["link " + n, function () { log("ready for click " + n); }, 3000]);
      })(n);
    }
    steps(list);
  },
  // Frames send the top level to the empty document: a same-site frame by
  // itself, a frame of another site after a click.
  blank: function () {
    steps([
      ["empty document from a same-site frame", function () {
        frames.push(frame(SAME_SITE, ""));
      }, 2000],
      [null, function () { remove(); frames.push(frame(CROSS_SITE, "click=1")); }, 1500],
      [null, function () { log("ready for click 1"); }, 3000],
      ["empty document from a frame after a click", function () {}, 500]
    ]);
  },
  // A frame of another site that withholds its referrer downloads a
  // start-origin attachment; then the start page downloads its own blob.
  downloads: function () {
    steps([
      ["a frame's download", function () {
        frames.push(frame(CROSS_SITE, ""));
      }, 3000],
      ["the start page's own download", function () {
        var a = document.createElement("a");
        a.href = URL.createObjectURL(new Blob(["own blob"], {type: "text/plain"}));
        a.download = "own.txt";
        document.body.appendChild(a);
        a.click();
      }, 3000]
    ]);
  },
  // Frames of the same site and of another site open dialogs; then the start
  // page its own.
  dialogs: function () {
    steps([
      ["the frames' dialogs", function () {
        frames.push(frame(SAME_SITE, ""));
        frames.push(frame(CROSS_SITE, ""));
      }, 3000],
      ["the start page's dialog", function () { alert("start alert"); }, 500]
    ]);
  }
};

function init() {
  log("start loaded");
  modes[params.mode]();
}

window.external.invoke("init");
