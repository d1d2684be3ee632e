// The page side of bench/gtk_bridge_bench.sh. Modes (the query string):
//   ?startup  writes the page's clock at init() and closes the window
//   ?small    writes a small file, then reads it back many times
//   ?large    50 MB through the bridge: a readFile of a 50 MB text file and
//             a binary writeFile of a 50 MB data URL, each timed as a whole
//             and set against the engine's own time for the same texts
// Results go to bench-*.txt in the application folder, then the window closes.
var mode = location.search.slice(1);
var api = {};

function finish(name, text) {
  api.writeFile(name, text, false);
  document.title = "close the window";
}

function now() { return performance.now(); }

// The engine's own time for a script text as the host sends it: turning
// its UTF-8 bytes into a string, and evaluating it. The engine keeps the
// compiled code of a source text and serves the same text again from that
// cache; the host has just had the page evaluate these very texts, so each
// one gets a comment of its own in front, and the engine really evaluates it.
var evalCount = 0;
function evalTime(script) {
  evalCount++;
  var wrapped = "/*" + evalCount + "*/(function(){" + script + ";})();";
  var bytes = new TextEncoder().encode(wrapped);
  var start = now();
  var decoded = new TextDecoder().decode(bytes);
  var decodeTime = now() - start;
  bytes = null;
  start = now();
  (0, eval)(decoded);
  return decodeTime + now() - start;
}

// Runs `call` and gives the time that the engine spent in JSON.stringify
// meanwhile: the bridge method builds its call message with it, which is
// the engine's own conversion of the page's arguments into the call's text.
function messageTime(call) {
  var stringify = JSON.stringify, spent = 0;
  JSON.stringify = function () {
    var start = now();
    try { return stringify.apply(JSON, arguments); } finally { spent += now() - start; }
  };
  try { call(); } finally { JSON.stringify = stringify; }
  return spent;
}

function syncScript() {
  var json = JSON.stringify(api.data);
  return "api.data=" + json + ";if(api.render){api.render(" + json + ");}";
}

function large() {
  var line = "The quick brown fox jumps over the lazy dog, 0123456789.\n";
  var text = line.repeat(Math.ceil(50e6 / line.length)).slice(0, 50e6);
  api.writeFile("big.txt", text, false);
  api.readFile("small.txt");  // FileData small again before the read

  var start = now();
  api.readFile("big.txt");
  var readTotal = now() - start;
  var readOk = api.data.FileData.length === text.length;
  // The same texts converted and evaluated by the engine alone: the FileData
  // assignment and the sync script that carries the record twice.
  var readEngine = evalTime("api.data.FileData = " + JSON.stringify(text) + ";") + evalTime(syncScript());

  var dataUrl = "data:text/plain;base64," + btoa(text);
  start = now();
  var writeMessage = messageTime(function () { api.writeFile("big.bin", dataUrl, true); });
  var writeTotal = now() - start;
  // The engine's part: the call message built by the bridge method, its
  // conversion to UTF-8 for the host, and the sync script afterwards (which
  // still carries the 50 MB FileData twice).
  start = now();
  var message = JSON.stringify({scope: "api", method: "WriteFile", params: ["big.bin", dataUrl, true]});
  var bytes = new TextEncoder().encode(message);
  var writeEngine = now() - start + evalTime(syncScript());

  finish("bench-large.txt", [
    "read_total_ms " + readTotal.toFixed(1),
    "read_engine_ms " + readEngine.toFixed(1),
    "read_content_ok " + readOk,
    "write_total_ms " + writeTotal.toFixed(1),
    "write_engine_ms " + writeEngine.toFixed(1),
    "write_message_ms " + writeMessage.toFixed(1),
    "write_message_bytes " + bytes.length
  ].join("\n") + "\n");
}

function init() {
  if (mode === "startup") {
    finish("bench-startup.txt", String(Date.now()) + "\n");
  } else if (mode === "small") {
    api.writeFile("small.txt", "small", false);
    for (var i = 0; i < 300; i++) api.readFile("small.txt");
    finish("bench-small.txt", "done\n");
  } else if (mode === "large") {
    large();
  }
}

window.external.invoke("init");
