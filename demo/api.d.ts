// The bridge object `api` as the host installs it in the page.
//
// The page defines `api` (with its status callbacks and `render`) and a
// global `init` before it sends "init" through `window.external.invoke`.
// The host then adds the methods below to that object, sets `api.data`,
// calls `api.render` and finally `init()`. Every method runs synchronously:
// its status callbacks, and then `render`, have run when it returns. Results
// arrive only through the callbacks, `api.data` and `render`.
//
// A test compares the ZqBridgeMethods and ZqRecord declarations with what the
// host really installs; keep one member per line.

/** The host's record, copied into `api.data` after every handshake and call. */
interface ZqRecord {
  /** The application folder, ending with a separator. */
  DataPath: string;
  /** The host's operating system ("linux" or "windows"). */
  OperativeSystem: string;
  /** The last listing of readDirectory. */
  FileList: string;
  /** The last folder chosen with promptForFolder (backslashes doubled on Windows). */
  ChosenFolder: string;
  /** The content of the last file read with readFile. */
  FileData: string;
  /** The host's interface version (8). */
  Version: number;
}

/** The methods that the host adds to `api`. None gives a value back. */
interface ZqBridgeMethods {
  /** Moves a file or folder into the folder `toPath`, replacing what stands there. */
  moveFile(fromPath: string, toPath: string): void;
  /** Opens an http, https or mailto address with the system's handler. */
  openBrowser(url: string): void;
  /** Shows the application folder in the file manager. */
  openDataFolder(): void;
  /** Asks the user for a folder; the choice lands in `data.ChosenFolder`. */
  promptForFolder(): void;
  /** Lists a folder (absolute, or relative to the host's current folder) into `data.FileList`. */
  readDirectory(path: string): void;
  /** Reads a file of the application folder into `data.FileData`. */
  readFile(fileName: string): void;
  /** Extracts a zip package that lies in the application folder. */
  unzipFile(fileName: string): void;
  /** Writes a text, or with `binary` the content of a base64 data URL, into the application folder. */
  writeFile(fileName: string, fileData: string, binary: boolean): void;
}

/** The status callbacks that the page may define; each is called without arguments. */
interface ZqStatusCallbacks {
  writeFileStart?(): void;
  writeFileOnSuccess?(): void;
  writeFileOnError?(): void;
  readFileStart?(): void;
  readFileOnSuccess?(): void;
  readFileOnError?(): void;
  readDirectoryOnSuccess?(): void;
  readDirectoryOnError?(): void;
  unzipFileStart?(): void;
  unzipFileOnSuccess?(): void;
  unzipFileOnError?(): void;
  moveFileStart?(): void;
  moveFileOnSuccess?(): void;
  moveFileOnError?(): void;
  promptForFolderOnSuccess?(): void;
  promptForFolderOnError?(): void;
}

interface ZqApi extends ZqBridgeMethods, ZqStatusCallbacks {
  /** Replaced by a new object after every handshake and call; changes made here never reach the host. */
  data: ZqRecord;
  /** Called with a copy of the record after every handshake and call. */
  render?(data: ZqRecord): void;
}

/** `window.external`, whose one member the host provides. */
interface External {
  /** Sends one text to the host: "init" for the handshake, or a call message. */
  invoke(text: string): void;
}

declare var api: ZqApi;
/** Defined by the page; the host calls it once the bridge is ready. */
declare function init(): void;
