// Shared by the pages of the origin test. Every page carries the two ports in
// its query (?a=START_PORT&b=OTHER_PORT) and passes them on.
var params = {};
location.search.slice(1).split("&").forEach(function (pair) {
  var kv = pair.split("=");
  if (kv[0]) params[kv[0]] = decodeURIComponent(kv[1] || "");
});
var START = "http://127.0.0.1:" + params.a;
var OTHER = "http://127.0.0.1:" + params.b;

function pageUrl(origin, path, extra) {
  return origin + path + "?a=" + params.a + "&b=" + params.b + (extra ? "&" + extra : "");
}

// A line in the server's log; synchronous, so that it lands before the
// navigation that usually follows.
function log(text) {
  var request = new XMLHttpRequest();
  request.open("GET", "/log?" + encodeURIComponent(text), false);
  request.send();
}
