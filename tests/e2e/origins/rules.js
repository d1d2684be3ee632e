// A document of the start origin for the rules that keep other documents
// away from the bridge and the user's files (?mode=...&step=...).
var api = {
  writeFileOnSuccess: function () { api.wrote = true; },
  writeFileOnError: function () { api.wrote = false; }
};

function wrote(name) {
  api.wrote = undefined;
  api.writeFile(name, "written by " + location.href, false);
  return api.wrote === true;
}

function bridgeCheck(step) {
  log(wrote("start-" + step + ".txt") ? "start " + step + " has the bridge"
                                      : "FAIL start " + step + " lost the bridge");
}

function here(extra) { return pageUrl(START, "/rules.html", "mode=" + params.mode + "&" + extra); }

function finish() {
  log("done");
  document.title = "close the window";
}

// A hidden frame at `url`; `then` runs once it loaded or after `ms`.
function frame(url, ms, then) {
  var f = document.createElement("iframe");
  f.style.display = "none";
  f.src = url;
  document.body.appendChild(f);
  if (then) setTimeout(then, ms);
  return f;
}

// Larger than the limit that the runner gives the host, in UTF-8 only.
function oversized() { return "\u00e9".repeat(600000); }

// The time that a text no binding handles takes, in milliseconds: what the
// chain of handlers costs (for the record, not checked here).
function unhandledCost() {
  var t = performance.now();
  for (var i = 0; i < 200; ++i) window.external.invoke("not a call");
  return ((performance.now() - t) / 200).toFixed(3);
}

var modes = {
  // The window's own oversized text, then a foreign document's, then a new
  // document of the start origin: the bridge stays throughout.
  oversize: {
    start: function () {
      window.external.invoke(oversized());
      bridgeCheck("after-own-oversized");
      location.href = pageUrl(OTHER, "/foreign.html", "job=oversize");
    },
    back: finish
  },
  // A frame of another origin downloads attachments of its own origin; then
  // this document starts two of its own: the first dialog is cancelled, the
  // second saves where the runner said.
  downloads: {
    start: function () {
      frame(pageUrl(OTHER, "/foreign.html", "job=downloads"), 3000, function () {
        frame(START + "/attachment/keep.txt", 2500, function () {
          frame(START + "/attachment/mine.txt", 2500, finish);
        });
      });
    }
  },
  // Many loads of the start page, each with its handshake; the bridge
  // answers as before.
  reloads: {
    start: function () { location.href = here("step=again&n=1&loads=" + params.loads); },
    again: function () {
      var n = +params.n;
      if (n === 1 || n === +params.loads) log("load " + n + ": " + unhandledCost() + " ms per unhandled text");
      if (n < +params.loads) {
        location.href = here("step=again&n=" + (n + 1) + "&loads=" + params.loads);
        return;
      }
      // One handled call after all those handshakes: its service runs once,
      // followed by one sync script.
      var renders = 0;
      api.render = function () { ++renders; };
      if (wrote("start-after-loads.txt") && renders === 1) {
        log("loaded " + n + " times");
      } else {
        log("FAIL after " + n + " loads a call rendered " + renders + " times");
      }
      finish();
    }
  },
  // This document widens its domain; a frame of the same site but another
  // origin does the same and reaches for the bridge.
  domain: {
    start: function () {
      document.domain = "127.0.0.1";
      window.addEventListener("message", function (e) {
        if (e.data !== "frame done") return;
        bridgeCheck("after-domain-frame");
        finish();
      });
      frame(pageUrl(OTHER, "/foreign.html", "job=domain"));
    }
  }
};

function init() {
  var step = params.step || "start";
  bridgeCheck(params.mode + "-" + step);
  modes[params.mode][step]();
}

window.external.invoke("init");
