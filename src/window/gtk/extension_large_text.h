#pragma once

#include <jsc/jsc.h>

#include <cstddef>
#include <cstdint>

#include "window/gtk/channel_protocol.h"
#include "window/gtk/engine_observer.h"

// The paths of the page's side that spare copies of a whole large text.
namespace zq::gtkpage {

// From this size on, texts take the paths that spare copies of the whole
// text: a script becomes a string and runs through the document's own
// `eval`, and an invoke text is encoded part by part into a kept buffer.
inline constexpr std::size_t kLargeText = std::size_t{64} << 10;

// The current document's context and its functions; all empty when they
// could not be taken.
struct DocumentTools {
  JSCContext* context = nullptr;
  JSCValue* eval = nullptr;
  JSCValue* length = nullptr;
  JSCValue* encode = nullptr;
  JSCValue* makeBuffer = nullptr;
  // The engine's memory (its objects may hold no other) that large invoke
  // texts are encoded into part by part, kept for the next one. No script
  // of the page can reach it. A text is sent whole before any nested call
  // can start, so one buffer serves every nesting level.
  JSCValue* partBuffer = nullptr;
  // Set once the document's policy refused a string evaluation; a policy
  // only ever tightens within one document.
  bool evalRefused = false;

  DocumentTools() = default;
  DocumentTools(const DocumentTools&) = delete;
  DocumentTools& operator=(const DocumentTools&) = delete;
  ~DocumentTools() { clear(); }
  void clear();
};

// Takes the document's own functions before any of its scripts ran, so that
// the page cannot replace them under the host's texts; the tools stay empty
// when that fails.
void takeTools(DocumentTools& tools, JSCContext* context);

// Runs a large host script through the document's `eval`. False when that
// path is closed to this document (the caller evaluates the script itself);
// otherwise `ok` tells whether the script ran without error.
bool evaluateLarge(DocumentTools& tools, JSCContext* context, const char* script,
                   std::size_t length, bool& ok, EngineObserver* observer);

enum class LargeSend { NotLarge, Sent, Failed };

// Sends a large invoke text with `flags` and `tail` over `fd`, encoded part
// by part. NotLarge when the text is small or the encoder is unavailable; the
// caller converts it then. The observer's call is open once anything but
// NotLarge is answered.
LargeSend sendLarge(int fd, DocumentTools& tools, JSCContext* context, JSCValue* value,
                    std::uint32_t flags, const gtkchannel::InvokeTail& tail,
                    EngineObserver* observer);

}  // namespace zq::gtkpage
