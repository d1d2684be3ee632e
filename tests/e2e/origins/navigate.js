// A document of the start origin that tries to take the window to a document
// of another origin: by a link, by script, and by a start-origin address that
// the server redirects. Each time the window must keep this document (and it
// the bridge), and the address go to the user's browser instead.
var api = {
  writeFileOnSuccess: function () { api.wrote = true; },
  writeFileOnError: function () { api.wrote = false; }
};

function stillHere(step) {
  api.wrote = undefined;
  api.writeFile("navigate-" + step + ".txt", "still here", false);
  log(api.wrote === true ? "navigate " + step + " kept the window" : "FAIL navigate " + step + " lost the bridge");
}

var tries = [
  ["link", function () {
    var a = document.createElement("a");
    a.href = pageUrl(OTHER, "/landed.html", "how=link");
    document.body.appendChild(a);
    a.click();
  }],
  ["script", function () {
    location.href = pageUrl(OTHER, "/landed.html", "how=script");
  }],
  ["redirect", function () {
    location.href = START + "/redirect?" + encodeURIComponent(pageUrl(OTHER, "/landed.html", "how=redirect"));
  }]
];

function next(i) {
  if (i === tries.length) {
    log("navigate done");
    document.title = "close the window";
    return;
  }
  tries[i][1]();
  setTimeout(function () {
    stillHere(tries[i][0]);
    next(i + 1);
  }, 1500);
}

function init() {
  // A frame of the other origin loads (the bridge refuses it) and is no
  // navigation of the window: nothing goes to the browser for it.
  var frame = document.createElement("iframe");
  frame.src = pageUrl(OTHER, "/landed.html", "how=frame");
  frame.onload = function () { next(0); };
  document.body.appendChild(frame);
  stillHere("start");
}

window.external.invoke("init");
