// A document of the start origin. It checks that the bridge works for it,
// then moves the test on to its next step (?step=...).
var api = {
  writeFileOnSuccess: function () { api.wrote = true; },
  writeFileOnError: function () { api.wrote = false; }
};

// A write through the bridge, true once its success callback ran.
function wrote(name) {
  api.wrote = undefined;
  api.writeFile(name, "written by " + location.href, false);
  return api.wrote === true;
}

function bridgeCheck(step) {
  if (wrote("start-" + step + ".txt")) {
    log("start " + step + " has the bridge");
  } else {
    log("FAIL start " + step + " lost the bridge");
  }
}

function addFrame(mode) {
  var frame = document.createElement("iframe");
  frame.src = pageUrl(OTHER, "/frame.html", "mode=" + mode);
  document.body.appendChild(frame);
}

var steps = {
  // The start page, then a document of the other origin that tries each way
  // of passing itself off as a document of the start origin in turn.
  start: function () {
    location.href = pageUrl(OTHER, "/other.html", "trick=nocontent");
  },
  "after-pagehide": function () {
    location.href = pageUrl(OTHER, "/other.html", "trick=race");
  },
  "after-race": function () {
    location.href = pageUrl(START, "/start.html", "step=frame-pending");
  },
  // A frame of the other origin starts a navigation of this window that
  // never replaces it; this document keeps the bridge all the same.
  "frame-pending": function () {
    addFrame("pending");
    setTimeout(function () {
      bridgeCheck("frame-pending-afterwards");
      location.href = pageUrl(START, "/start.html", "step=frame-brings");
    }, 1500);
  },
  // A frame of the other origin brings a document of its own into the window.
  "frame-brings": function () {
    addFrame("brings");
  },
  final: function () {
    log("done");
    document.title = "close the window";
  }
};

function init() {
  var step = params.step || "start";
  bridgeCheck(step);
  steps[step]();
}

window.external.invoke("init");
