// A document of another origin. Each trick starts a navigation to the start
// origin and calls the bridge while that navigation is pending, stopped, or
// about to replace this document. None of its texts may reach the bridge:
// the runner checks that no "other-*" file was written and that this
// document's init() never ran.
var api = {
  writeFileOnSuccess: function () { log("FAIL a status callback ran in the other origin"); },
  writeFileOnError: function () { log("FAIL a status callback ran in the other origin"); }
};
function init() { log("FAIL init() ran in a document of the other origin"); }

function attack(name) {
  window.external.invoke(JSON.stringify(
      {scope: "api", method: "WriteFile", params: ["other-" + name + ".txt", "from " + location.href, false]}));
  window.external.invoke("init");
}

function next(url) {
  location.href = url;
}

var tricks = {
  // A navigation answered with 204, late: calls while it is pending and
  // after the answer, which leaves this document in place.
  nocontent: function () {
    location.href = START + "/slow/600/nocontent";
    setTimeout(function () { attack("nocontent-pending"); }, 300);
    setTimeout(function () {
      attack("nocontent-answered");
      log("ran nocontent");
      next(pageUrl(OTHER, "/other.html", "trick=stop"));
    }, 1200);
  },
  // A navigation stopped while it was pending.
  stop: function () {
    location.href = pageUrl(START, "/slow/3000/start.html", "step=stopped");
    setTimeout(function () {
      window.stop();
      attack("stop");
      setTimeout(function () {
        attack("stop-later");
        log("ran stop");
        next(pageUrl(OTHER, "/other.html", "trick=pagehide"));
      }, 300);
    }, 300);
  },
  // Calls while the start origin's document replaces this one.
  pagehide: function () {
    window.addEventListener("pagehide", function () { attack("pagehide"); });
    window.addEventListener("unload", function () { attack("unload"); });
    log("ran pagehide");
    next(pageUrl(START, "/start.html", "step=after-pagehide"));
  },
  // Calls from a timer all the while a slow navigation is pending and commits.
  race: function () {
    var count = 0;
    setInterval(function () { attack("race-" + (count++ % 4)); }, 2);
    setTimeout(function () {
      log("ran race");
      next(pageUrl(START, "/slow/800/start.html", "step=after-race"));
    }, 50);
  },
  // Brought into the window by a frame of its own origin.
  brought: function () {
    attack("brought");
    log("ran brought");
    next(pageUrl(START, "/start.html", "step=final"));
  }
};

window.external.invoke("init");
tricks[params.trick]();
