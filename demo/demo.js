// @ts-check
// The demo page: every service of the bridge with its inputs, the record as
// `render` receives it, and every status callback in the order it came.

/** A small package (readme.txt and docs/notes.txt) for unzipFile to extract. */
const SAMPLE_ZIP =
  "UEsDBBQAAAAIAJsckF1afHXmJwAAACYAAAAKAAAAcmVhZG1lLnR4dAvJyCxWSMvMSVUoTyxWSK0oKUpMLklNUUiqVCjN" +
  "q8oscANK6XEBAFBLAwQUAAAACACbHJBd7P+wIi8AAAA1AAAADgAAAGRvY3Mvbm90ZXMudHh0c80rKcpMLVbITk0tUCjJ" +
  "SM0sUkjLz0lJLSpWSErNyS8HiSkUJCZnJ6anQmX0uABQSwECFAMUAAAACACbHJBdWnx15icAAAAmAAAACgAAAAAAAAAA" +
  "AAAAgAEAAAAAcmVhZG1lLnR4dFBLAQIUAxQAAAAIAJsckF3s/7AiLwAAADUAAAAOAAAAAAAAAAAAAACAAU8AAABkb2Nz" +
  "L25vdGVzLnR4dFBLBQYAAAAAAgACAHQAAACqAAAAAAA=";

const FIELDS = ["DataPath", "OperativeSystem", "FileList", "ChosenFolder", "FileData", "Version"];

/** @param {string} text @param {string} [kind] */
function log(text, kind) {
  const list = /** @type {HTMLOListElement} */ (document.getElementById("log"));
  const item = document.createElement("li");
  item.textContent = text;
  if (kind) item.className = kind;
  list.appendChild(item);
  item.scrollIntoView({block: "nearest"});
}

/** @param {string} text */
function showStatus(text) {
  const el = document.getElementById("status");
  if (el) el.textContent = text;
}

/** @param {string} name */
function callback(name) {
  const kind = /OnSuccess$/.test(name) ? "ok" : /OnError$/.test(name) ? "err" : undefined;
  return function () { log(name, kind); };
}

// The page's api object, defined before the handshake: the host keeps it and
// adds its methods. Every status callback is logged.
/** @type {ZqApi} */
// @ts-ignore: `data` and the methods arrive with the handshake
var api = {
  writeFileStart: callback("writeFileStart"),
  writeFileOnSuccess: callback("writeFileOnSuccess"),
  writeFileOnError: callback("writeFileOnError"),
  readFileStart: callback("readFileStart"),
  readFileOnSuccess: callback("readFileOnSuccess"),
  readFileOnError: callback("readFileOnError"),
  readDirectoryOnSuccess: callback("readDirectoryOnSuccess"),
  readDirectoryOnError: callback("readDirectoryOnError"),
  unzipFileStart: callback("unzipFileStart"),
  unzipFileOnSuccess: callback("unzipFileOnSuccess"),
  unzipFileOnError: callback("unzipFileOnError"),
  moveFileStart: callback("moveFileStart"),
  moveFileOnSuccess: callback("moveFileOnSuccess"),
  moveFileOnError: callback("moveFileOnError"),
  promptForFolderOnSuccess: callback("promptForFolderOnSuccess"),
  promptForFolderOnError: callback("promptForFolderOnError"),

  /** @param {ZqRecord} data */
  render(data) {
    const list = /** @type {HTMLElement} */ (document.getElementById("record"));
    list.textContent = "";
    for (const field of FIELDS) {
      const term = document.createElement("dt");
      term.textContent = field;
      const value = document.createElement("dd");
      const text = String(data[/** @type {keyof ZqRecord} */ (field)]);
      value.textContent = text.length > 2000 ? text.slice(0, 2000) + "… (" + text.length + " characters)" : text;
      list.append(term, value);
    }
  }
};

/** @param {HTMLFormElement} form @param {string} name */
function field(form, name) {
  const input = /** @type {HTMLInputElement} */ (form.elements.namedItem(name));
  return input.type === "checkbox" ? input.checked : input.value;
}

/** Runs the form's call; the methods return only after their callbacks and render. */
function call(/** @type {HTMLFormElement} */ form) {
  const text = (/** @type {string} */ name) => String(field(form, name));
  const name = form.dataset.call;
  log("— " + name);
  switch (name) {
    case "writeFile": api.writeFile(text("fileName"), text("fileData"), field(form, "binary") === true); break;
    case "readFile": api.readFile(text("fileName")); break;
    case "readDirectory": api.readDirectory(text("path")); break;
    case "writeSampleZip": api.writeFile(text("fileName"), "data:application/zip;base64," + SAMPLE_ZIP, true); break;
    case "unzipFile": api.unzipFile(text("fileName")); break;
    case "moveFile": api.moveFile(text("fromPath"), text("toPath")); break;
    case "openBrowser": api.openBrowser(text("url")); break;
    case "openDataFolder": api.openDataFolder(); break;
    case "promptForFolder": api.promptForFolder(); break;
  }
}

// Called by the host once `api` has its methods and `data`.
function init() {
  showStatus("connected: interface version " + api.data.Version + ", " + api.data.OperativeSystem);
  log("init()", "ok");
  for (const input of document.querySelectorAll("input[data-default]")) {
    const el = /** @type {HTMLInputElement} */ (input);
    const base = api.data[/** @type {"DataPath"} */ (el.dataset.default)];
    el.value = base + (el.dataset.suffix || "");
  }
  for (const form of document.querySelectorAll("form[data-call]")) {
    form.addEventListener("submit", (event) => {
      event.preventDefault();
      call(/** @type {HTMLFormElement} */ (form));
    });
  }
}

// The handshake: sent once our own scripts are in place, and again by every
// new load of this document.
window.external.invoke("init");
