// Drives the host through the real engine and writes what it saw, one
// "PASS name" or "FAIL name: detail" line each, into report-N.txt in the
// application folder (N is the phase). The runner script checks the reports
// and what the host did outside the page.
//
// Phase 1: handshake, the invoke channel's rules, every service, nesting,
//          alert, failures in callbacks; then it navigates to another document.
// Phase 2 (?phase=2, after that document): a new handshake; nothing the other
//          document sent arrived; then a reload.
// Phase 3 (the reload): a handshake again, with the record kept; then close.
// Screenshot mode (?shot): the handshake only, then it stays open.
// Crossing mode (?cross): the page keeps calling invoke while the host runs
//          its init task, so the host's scripts and the page's calls cross.
// Policy mode (csp.html): the document forbids string evaluation; large
//          texts still make the round trip.

var ZIP =
  "UEsDBBQAAAAIAAgckF0AAAAAAgAAAAAAAAAEAAAAc3ViLwMAUEsDBBQAAAAIAAgckF2ix5ooEQAAABgAAAAKAAAAaW5z" +
  "aWRlLnR4dKvKLChITVEoSa0o0VGoQnAAUEsBAhQDFAAAAAgACByQXQAAAAACAAAAAAAAAAQAAAAAAAAAAAAQAP1BAAAA" +
  "AHN1Yi9QSwECFAMUAAAACAAIHJBdoseaKBEAAAAYAAAACgAAAAAAAAAAAAAAgAEkAAAAaW5zaWRlLnR4dFBLBQYAAAAA" +
  "AgACAGoAAABdAAAAAAA=";

var query = location.search;
var phase = /csp\.html$/.test(location.pathname) ? "csp"
            : query.indexOf("shot") >= 0    ? "shot"
            : query.indexOf("cross") >= 0 ? "cross"
            : query.indexOf("phase=2") >= 0 ? 2 : 1;
var results = [];
var events = [];
var hooks = {};
var initCount = 0;
var renders = [];

function show(line) {
  var log = document.getElementById("log");
  if (log) log.textContent += line + "\n";
}
function check(name, ok, detail) {
  var line = (ok ? "PASS " : "FAIL ") + name + (ok ? "" : ": " + detail);
  results.push(line);
  show(line);
}
function eq(name, actual, expected) {
  var a = JSON.stringify(actual), e = JSON.stringify(expected);
  check(name, a === e, "got " + a + ", expected " + e);
}
function has(name, list, item) {
  check(name, list.indexOf(item) >= 0, JSON.stringify(item) + " not in " + JSON.stringify(list));
}

// The page's own api object, defined before the handshake: the bind script
// must keep it, with every status callback and render.
var api = {
  marker: "kept",
  render: function (data) {
    events.push("render");
    renders.push(data);
  }
};
["writeFile", "readFile", "readDirectory", "unzipFile", "moveFile", "promptForFolder"].forEach(
  function (service) {
    ["Start", "OnSuccess", "OnError"].forEach(function (kind) {
      var name = service + "." + kind;
      api[service + kind] = function () {
        events.push(name);
        var hook = hooks[name];
        if (hook) {
          delete hooks[name];
          hook();
        }
      };
    });
  });

// Runs `fn` with a fresh event list and gives the events it caused.
function during(fn) {
  events = [];
  fn();
  var seen = events;
  events = [];
  return seen;
}

function writeReport(done) {
  if (done) results.push("DONE");
  api.writeFile("report-" + phase + ".txt", results.join("\n") + "\n", false);
}

function handshakeChecks() {
  eq("handshake order", events, ["before-init", "init-returned", "render", "init"]);
  eq("render once before init, with the record", renders.length === 1 && renders[0].Version, 8);
  eq("methods installed", typeof api.readFile + typeof api.moveFile + typeof api.openDataFolder,
     "functionfunctionfunction");
  eq("page's own api kept", api.marker, "kept");
  eq("api.data is the record", [api.data.Version, typeof api.data.DataPath], [8, "string"]);
  check("data path ends with a separator", /\/$/.test(api.data.DataPath), api.data.DataPath);
  events = [];
}

function channelChecks(next) {
  eq("window.external has invoke only", Object.keys(window.external), ["invoke"]);
  var threw = null;
  var seen = during(function () {
    try {
      window.external.invoke(42);
      window.external.invoke();
      window.external.invoke("a", "b");
      window.external.invoke({});
      window.external.invoke(JSON.stringify({scope: "api", method: "readFile", params: ["t.txt"]}));
      window.external.invoke(JSON.stringify({scope: "API", method: "ReadFile", params: ["t.txt"]}));
      api.readFile(42);
    } catch (e) {
      threw = String(e);
    }
  });
  eq("calls that are not handled change nothing", [seen, threw], [[], null]);

  // Texts that are not "init" queue nothing: after a while, no init() came.
  var before = initCount;
  ["Init", "init ", "", "\"init\""].forEach(function (t) { window.external.invoke(t); });
  setTimeout(function () {
    eq("near-init texts ignored", initCount, before);
    next();
  }, 300);
}

function serviceChecks() {
  var text = "h\u00e9llo \u2713 \ud83d\ude00 <&>";
  eq("writeFile order", during(function () { api.writeFile("t.txt", text, false); }),
     ["writeFile.Start", "writeFile.OnSuccess", "render"]);

  var duringSuccess = null;
  hooks["readFile.OnSuccess"] = function () { duringSuccess = api.data.FileData; };
  eq("readFile order", during(function () { api.readFile("t.txt"); }),
     ["readFile.Start", "readFile.OnSuccess", "render"]);
  eq("readFile content before the callback", duringSuccess, text);
  eq("readFile content after the sync", [api.data.FileData, renders[renders.length - 1].FileData],
     [text, text]);

  api.writeFile("s.txt", "a\ud800b", false);
  api.readFile("s.txt");
  eq("lone surrogate reaches the host as U+FFFD", api.data.FileData, "a\ufffdb");

  eq("text cut at its first NUL",
     during(function () {
       window.external.invoke(
         JSON.stringify({scope: "api", method: "WriteFile", params: ["n.txt", "x", false]}) +
         "\u0000trailing");
     }),
     ["writeFile.Start", "writeFile.OnSuccess", "render"]);

  hooks["writeFile.OnSuccess"] = function () { api.readFile("t.txt"); };
  eq("nested call runs to its end inside the callback",
     during(function () { api.writeFile("u.txt", "outer", false); }),
     ["writeFile.Start", "writeFile.OnSuccess", "readFile.Start", "readFile.OnSuccess", "render",
      "render"]);

  hooks["readFile.Start"] = function () { throw new Error("page fault"); };
  var threw = null;
  var seen = during(function () {
    try {
      api.readFile("t.txt");
    } catch (e) {
      threw = String(e);
    }
  });
  eq("a throwing callback stops nothing and never reaches the caller", [seen, threw],
     [["readFile.Start", "readFile.OnSuccess", "render"], null]);

  hooks["writeFile.Start"] = function () { alert("an alert inside a status callback"); };
  var t0 = performance.now();
  seen = during(function () { api.writeFile("v.txt", "after alert", false); });
  var waited = performance.now() - t0;
  eq("alert in a callback does not block the call", seen,
     ["writeFile.Start", "writeFile.OnSuccess", "render"]);
  check("the alert was really shown and answered", waited >= 80, "call took " + waited + " ms");

  api.writeFile("b.bin", "data:text/plain;base64," + btoa("binary \u00ff ok"), true);
  api.readFile("b.bin");
  eq("binary write of a data URL", api.data.FileData, "binary \ufffd ok");

  eq("readDirectory order", during(function () { api.readDirectory(api.data.DataPath); }),
     ["readDirectory.OnSuccess", "render"]);
  has("readDirectory lists the written file", api.data.FileList, "t.txt");

  api.writeFile("pkg.zip", "data:application/zip;base64," + ZIP, true);
  eq("unzipFile order", during(function () { api.unzipFile("pkg.zip"); }),
     ["unzipFile.Start", "unzipFile.OnSuccess", "render"]);
  api.readFile("pkg/inside.txt");
  eq("unzipped entry", api.data.FileData, "zipped text, zipped text");

  eq("moveFile order",
     during(function () {
       api.moveFile(api.data.DataPath + "pkg/inside.txt", api.data.DataPath + "pkg/sub");
     }),
     ["moveFile.Start", "moveFile.OnSuccess", "render"]);
  api.readFile("pkg/sub/inside.txt");
  eq("moved file is in the folder", api.data.FileData, "zipped text, zipped text");
  eq("moveFile of a missing source fails",
     during(function () {
       api.moveFile(api.data.DataPath + "missing.txt", api.data.DataPath + "pkg/sub");
     }),
     ["moveFile.Start", "moveFile.OnError", "render"]);

  eq("openDataFolder reports nothing", during(function () { api.openDataFolder(); }), ["render"]);
  eq("openBrowser reports nothing",
     during(function () { api.openBrowser("https://example.com/a b?c=1"); }), ["render"]);

  var chosenDuring = null;
  hooks["promptForFolder.OnSuccess"] = function () { chosenDuring = api.data.ChosenFolder; };
  eq("promptForFolder choice", during(function () { api.promptForFolder(); }),
     ["promptForFolder.OnSuccess", "render"]);
  var chosen = api.data.ChosenFolder;
  check("chosen folder is a path", /^\/.+chosen$/.test(chosen), chosen);
  eq("chosen folder during the callback", chosenDuring, chosen);
  eq("promptForFolder cancel", during(function () { api.promptForFolder(); }),
     ["promptForFolder.OnError", "render"]);
  eq("cancel keeps the earlier choice", api.data.ChosenFolder, chosen);

  // A small call's round trip as the page sees it (informational; the
  // engine's clock is coarse, so over many calls).
  var start = performance.now();
  for (var i = 0; i < 100; i++) api.readFile("n.txt");
  results.push("INFO small readFile round trip " + ((performance.now() - start) / 100).toFixed(3) +
               " ms");
}

// Texts large enough for the channel's large paths: the invoke text goes in
// parts, the host's scripts are made into strings before they run. Multi-byte
// characters and surrogate pairs fall on the parts' edges; a lone surrogate
// in the middle arrives as U+FFFD, and a NUL ends a large text as it ends a
// small one.
function largeChecks() {
  var half = "ab\u00e9\u2713\ud83d\ude00".repeat(800000);
  api.writeFile("large.txt", half + "x\ud800y" + half, false);
  api.readFile("large.txt");
  var expected = half + "x\ufffdy" + half;
  check("large text round trip", api.data.FileData === expected,
        "length " + api.data.FileData.length + ", expected " + expected.length);
  window.external.invoke(
    JSON.stringify({scope: "api", method: "WriteFile", params: ["large-nul.txt", half, false]}) +
    "\u0000" + half);
  api.readFile("large-nul.txt");
  check("large text cut at its first NUL", api.data.FileData === half,
        "length " + api.data.FileData.length + ", expected " + half.length);
  api.readFile("t.txt");  // every later sync carries a small record again
}

function init() {
  initCount++;
  events.push("init");
  if (phase === "cross") return;
  if (phase === "shot") {
    show("Handshake done: interface version " + api.data.Version);
    api.writeFile("shot-ready.txt", "ready", false);
    return;
  }
  if (phase === "csp") {
    handshakeChecks();
    var refused = false;
    try {
      eval("1");
    } catch (e) {
      refused = true;
    }
    check("the document's policy forbids string evaluation", refused, "eval ran");
    largeChecks();
    writeReport(true);
    document.title = "close the window";
    return;
  }
  if (phase === 1) {
    handshakeChecks();
    channelChecks(function () {
      serviceChecks();
      largeChecks();
      writeReport(true);
      location.href = "other.html";
    });
  } else if (phase === 2 && api.data.FileData !== "phase 2 reloading") {
    handshakeChecks();
    has("record kept across documents", api.data.FileList, "t.txt");
    api.readDirectory(api.data.DataPath);
    check("the other document reached nothing",
          api.data.FileList.indexOf("from-other.txt") < 0 &&
            api.data.FileList.indexOf("other-init.txt") < 0,
          api.data.FileList);
    writeReport(true);
    api.writeFile("marker.txt", "phase 2 reloading", false);
    api.readFile("marker.txt");
    location.reload();
  } else {
    phase = 3;
    handshakeChecks();
    eq("record kept across a reload", api.data.FileData, "phase 2 reloading");
    writeReport(true);
    document.title = "close the window";
  }
}

function crossing() {
  // The host's init task starts its scripts while this loop is between two
  // calls: the page's side sees them inside its next call.
  // The call message that crossed the init task is handled after it.
  var listing = JSON.stringify({scope: "api", method: "ReadDirectory", params: ["/no/such/folder"]});
  var calls = 0, start = performance.now();
  while (initCount === 0 && performance.now() - start < 5000) {
    window.external.invoke(listing);
    calls++;
  }
  eq("host scripts crossing page calls: init() ran inside a call", initCount, 1);
  eq("the crossing call ran after the handshake, not inside it", events.slice(0, 6),
     ["before-init", "init-returned", "render", "init", "readDirectory.OnError", "render"]);
  check("crossing happened inside the loop", calls > 0, "no call was made");
  eq("bridge usable afterwards", during(function () { api.writeFile("cross.txt", "x", false); }),
     ["writeFile.Start", "writeFile.OnSuccess", "render"]);
  writeReport(true);
  document.title = "close the window";
}

events.push("before-init");
window.external.invoke("init");
events.push("init-returned");
if (phase === "cross") crossing();
