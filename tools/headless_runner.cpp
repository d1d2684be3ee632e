// The headless runner: the whole host with the page replaced by a script
// (an embedded engine runs FILE.js) or by a transcript of invoke texts.
#include "tools/headless_runner.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/entry.h"
#include "core/json_writer.h"
#include "platform/fs.h"
#include "window/headless/transcript_page.h"

namespace {

// The --page line appears only when scriptPages is true, matching the argument loop, which rejects
// --page as unknown when there is no script page maker.
std::string usage(bool scriptPages) {
  return std::string(
             "usage: zendrik-quarv-headless [--home DIR] [--origin URL]\n"
             "           [--choose-folder PATH | --choose-folder-cancel]...\n") +
         (scriptPages ? "           (--page FILE.js | --transcript FILE)\n"
                      : "           --transcript FILE\n") +
         "\n"
         "Runs the host with a headless window. --page runs FILE.js as the page's\n"
         "script; --transcript sends each line of FILE as one invoke text and prints\n"
         "every script the host evaluates as a JSON string on its own line.\n"
         "Trace lines go to standard error; the exit status is the host's.\n";
}

// Writes by length, so a zero byte inside the text does not cut it short, and flushes each time so
// that a reader on a pipe gets every piece at once.
void writeOut(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

int zq::runHeadless(const std::vector<std::string>& args, const ScriptPageMaker& makeScriptPage) {
  const std::string helpText = usage(static_cast<bool>(makeScriptPage));
  const char* help = helpText.c_str();
  zq::HostConfig config;
  zq::HeadlessOptions options;
  std::string pageFile;
  std::string transcriptFile;

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Moves the loop's own index onto the value, so the loop's next step skips it: with "--home d"
    // at 0 and 1, i becomes 1 here and 2 afterwards. The next argument is taken as it stands, even
    // if it starts with dashes.
    auto value = [&](const char* name) -> std::optional<std::string> {
      if (i + 1 >= args.size()) {
        std::fprintf(stderr, "zendrik-quarv-headless: %s needs a value\n%s", name, help);
        return std::nullopt;
      }
      return args[++i];
    };
    std::optional<std::string> v;
    if (arg == "--home") {
      if (!(v = value("--home"))) return 64;
      config.home = *v;
    } else if (arg == "--origin") {
      if (!(v = value("--origin"))) return 64;
      options.documentUrl = *v;
    } else if (arg == "--choose-folder") {
      if (!(v = value("--choose-folder"))) return 64;
      // Folder answers add up in command-line order, with nullopt marking a cancel, whereas a
      // repeated --home, --origin, --page or --transcript keeps its last value.
      options.folderAnswers.push_back(*v);
    } else if (arg == "--choose-folder-cancel") {
      options.folderAnswers.push_back(std::nullopt);
    } else if (arg == "--page" && makeScriptPage) {
      if (!(v = value("--page"))) return 64;
      pageFile = *v;
    } else if (arg == "--transcript") {
      if (!(v = value("--transcript"))) return 64;
      transcriptFile = *v;
    } else if (arg == "--help" || arg == "-h") {
      writeOut(helpText);
      return 0;
    } else {
      std::fprintf(stderr, "zendrik-quarv-headless: unknown argument %s\n%s", arg.c_str(), help);
      return 64;
    }
  }
  // The two sides are equal when both names are empty or both are set, so past this point exactly
  // one is set. An empty value counts as not given.
  if (pageFile.empty() == transcriptFile.empty()) {
    std::fprintf(stderr, "zendrik-quarv-headless: give one page or one transcript\n%s", help);
    return 64;
  }

  std::unique_ptr<zq::HeadlessPage> page;
  std::string content;
  const std::string& file = pageFile.empty() ? transcriptFile : pageFile;
  if (const zq::Error e = zq::platform::readWholeFile(file, content)) {
    std::fprintf(stderr, "zendrik-quarv-headless: cannot read %s\n", e.text().c_str());
    return 66;
  }
  if (!transcriptFile.empty()) {
    page = std::make_unique<zq::TranscriptPage>(zq::TranscriptPage::splitLines(content));
    // JSON escaping turns a line break inside a script into \n, so each evaluated script stays on
    // one output line.
    options.onEval = [](std::string_view script) {
      std::string line;
      zq::appendJsonString(line, script);
      line += '\n';
      writeOut(line);
    };
  } else {
    page = makeScriptPage(std::move(content));
  }
  options.output = [](const std::string& line) { writeOut(line + "\n"); };

  // Good for one window only, since the call moves options and page out. Capturing by reference
  // works because these locals outlive runHost.
  auto factory = [&](const zq::WindowSettings& settings,
                     std::string&) -> std::unique_ptr<zq::Window> {
    return std::make_unique<zq::HeadlessWindow>(settings, std::move(options), std::move(page));
  };
  return zq::runHost(factory, config);
}
