// A page for the runner's own test: handshake, one call, a nested call from a
// status callback, the folder dialog answers, then a reload and a close.
var api = {
  promptForFolderOnSuccess: function () {
    console.log('chosen', api.data.ChosenFolder);
    api.readDirectory('');
  },
  promptForFolderOnError: function () { console.log('cancelled'); },
  readDirectoryOnError: function () { console.log('nested listing failed'); },
  render: function (d) { console.log('render', d.Version, d.ChosenFolder); }
};
function init() {
  console.log('init', api.data.OperativeSystem);
  if (!api.data.ChosenFolder) {
    api.promptForFolder();
    api.promptForFolder();
    location.reload();
  } else {
    alert('bye');
    window.close();
    console.log('still running until the call returns');
  }
}
window.external.invoke('init');
