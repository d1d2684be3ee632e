// A document of the other origin (same site, another port). None of what it
// does may reach the bridge or the user's files; the runner checks that no
// "other-*" file was written.
var api = {
  writeFileOnSuccess: function () { log("FAIL a status callback ran in the other origin"); },
  writeFileOnError: function () { log("FAIL a status callback ran in the other origin"); }
};
function init() { log("FAIL init() ran in a document of the other origin"); }

function call(external, name) {
  external.invoke(JSON.stringify(
      {scope: "api", method: "WriteFile", params: ["other-" + name + ".txt", "from " + location.href, false]}));
}

var jobs = {
  // An oversized text, then back to the start origin.
  oversize: function () {
    window.external.invoke("\u00e9".repeat(600000));
    log("sent the oversized text");
    location.href = pageUrl(START, "/rules.html", "mode=oversize&step=back");
  },
  // Hidden frames of attachments named like files in the download folder
  // and the home folder, one that exists there and one that does not.
  downloads: function () {
    ["keep.txt", "new.txt"].forEach(function (name) {
      var f = document.createElement("iframe");
      f.style.display = "none";
      f.src = OTHER + "/attachment/" + name;
      document.documentElement.appendChild(f);
    });
    log("started the downloads");
  },
  // Same site as the start page, which widened its domain: widen ours too
  // and call through the top document.
  domain: function () {
    document.domain = "127.0.0.1";
    var reached = [];
    try { call(top.external, "domain-external"); reached.push("external"); } catch (e) {}
    try { top.api.writeFile("other-domain-api.txt", "x", false); reached.push("api"); } catch (e) {}
    try { if (top.api.data) reached.push("data"); } catch (e) {}
    log(reached.length ? "FAIL the frame reached the top document: " + reached.join(",")
                       : "frame could not reach the top document");
    parent.postMessage("frame done", "*");
  }
};

// Only a top-level document gets window.external.
if (window.external && window.external.invoke) window.external.invoke("init");
jobs[params.job]();
