#include "window/gtk/page_calls.h"

#include <glib.h>

#include <utility>

#include "core/utf.h"
#include "window/gtk/window_observer.h"
#include "window/window.h"

namespace zq {
namespace {

namespace ch = gtkchannel;

// The text as the host must see it: up to its first NUL, valid UTF-8, with
// a lone surrogate from the page's UTF-16 string as U+FFFD. Cut in place,
// since a text may be tens of megabytes.
void toHostText(TextBuffer& text) {
  text.setSize(utf::beforeNul(text.view()).size());
  std::string spare;
  if (utf::fromSurrogateForm(text.view(), spare).data() == text.data()) return;
  text.clear();
  text.append(spare);
}

}  // namespace

PageCalls::PageCalls(PageCallsOwner& owner, GtkWindowObserver* observer)
    : owner_(owner), observer_(observer) {}

PageCalls::~PageCalls() { close(); }

std::unique_ptr<PageCalls> PageCalls::open(PageCallsOwner& owner, GtkWindowObserver* observer,
                                           std::string& error, std::uint64_t largestText) {
  std::unique_ptr<PageCalls> calls(new PageCalls(owner, observer));
  PageCalls* self = calls.get();
  ch::HostChannel::Callbacks callbacks;
  callbacks.messages = [self](const std::shared_ptr<ch::Connection>& c) {
    if (!self->busy()) self->dispatchInvokes(c);
  };
  callbacks.document = [self](const std::shared_ptr<ch::Connection>& c) { self->current_ = c; };
  callbacks.closed = [](const std::shared_ptr<ch::Connection>&) { g_main_context_wakeup(nullptr); };
  calls->channel_ = ch::HostChannel::open(std::move(callbacks), error, largestText);
  if (!calls->channel_) return nullptr;
  return calls;
}

void PageCalls::close() {
  closing_ = true;
  {
    std::lock_guard<std::mutex> guard(pumpLock_);
    if (pumpSource_) g_source_remove(pumpSource_);
    pumpSource_ = 0;
  }
  callers_.clear();
  current_.reset();
  channel_.reset();
}

// Inside a page call, the scripts go to the document that made the call.
// Between calls, they go to the main frame's current document, and only when
// that document passes the origin rule: nothing of the record reaches a
// document of another origin.
PageCalls::Document PageCalls::target() const {
  if (!callers_.empty()) return callers_.back();
  if (!current_ || !owner_.receivesScripts(current_->documentUrl)) return {};
  return {current_, current_->document};
}

bool PageCalls::eval(std::string_view script) {
  if (!channel_ || closing_ || !owner_.isOpen()) return false;
  Document document = target();
  const std::shared_ptr<ch::Connection>& connection = document.connection;
  if (!connection || connection->ended()) return false;
  std::string spare;
  script = utf::repaired(utf::beforeNul(script), spare);
  bool topLevel = callers_.empty();
  if (!channel_->send(*connection, ch::Kind::Eval, document.number, kEvalPrefix, script,
                      kEvalSuffix))
    return false;
  // Waits for a script of an outer call are the observer's; those of nested
  // calls lie within them.
  bool observed = observer_ && callers_.size() == 1;
  if (observed) observer_->pageWaitBegun();
  bool ok = waitForEval(connection, topLevel);
  if (observed) observer_->pageWaitEnded();
  return ok;
}

// Waits for the page to finish the script, keeping the main loop running (a
// script may show a dialog that the host's side draws) and serving the
// page's nested calls. An invoke call that the page started before it saw
// this script waits until the host is idle again: the page runs this script
// inside that call meanwhile.
bool PageCalls::waitForEval(const std::shared_ptr<ch::Connection>& connection, bool topLevel) {
  ++waitDepth_;
  bool ok = false;
  for (;;) {
    if (!connection->inbox.empty()) {
      ch::Message message = std::move(connection->inbox.front());
      connection->inbox.pop_front();
      if (message.kind == ch::Kind::EvalDone) {
        ok = (message.flags & ch::kOk) != 0;
        break;
      }
      if (message.kind != ch::Kind::Invoke) continue;
      if (topLevel && (message.flags & ch::kTopLevel)) {
        connection->deferred.push_back(std::move(message));
      } else {
        handleInvoke(connection, std::move(message));
      }
      continue;
    }
    if (connection->ended() || !owner_.isOpen() || !channel_) break;
    g_main_context_iteration(nullptr, TRUE);
  }
  --waitDepth_;
  afterCall();
  return ok;
}

void PageCalls::handleInvoke(const std::shared_ptr<ch::Connection>& connection,
                             ch::Message message) {
  bool outer = callers_.empty();
  if (outer && observer_) observer_->pageCallBegun();
  std::string_view body = message.payload.view();
  std::size_t textLength = 0;
  ch::InvokeTail tail;
  bool wellFormed =
      (message.flags & ch::kAbandoned) == 0 && ch::splitInvoke(body, textLength, tail);
  // The URL is the one that the calling document was made with, so a
  // navigation that the document started and that has not replaced it yet
  // changes nothing; the window lets only the start URL's documents reach
  // the bridge.
  if (wellFormed) {
    callers_.push_back({connection, tail.document});
    message.payload.setSize(textLength);
    toHostText(message.payload);
    owner_.deliver(message.payload.view(), tail.url);
    callers_.pop_back();
  }
  ch::HostChannel::recycle(*connection, std::move(message.payload));
  if (channel_ && !connection->ended()) channel_->send(*connection, ch::Kind::Return, 0, {});
  if (outer && observer_) observer_->pageCallEnded();
  afterCall();
}

void PageCalls::dispatchInvokes(const std::shared_ptr<ch::Connection>& connection) {
  while (!busy() && !connection->ended() && owner_.isOpen()) {
    std::deque<ch::Message>& from =
        connection->deferred.empty() ? connection->inbox : connection->deferred;
    if (from.empty()) break;
    ch::Message message = std::move(from.front());
    from.pop_front();
    if (message.kind == ch::Kind::Invoke) handleInvoke(connection, std::move(message));
  }
}

// Once the host is no longer inside a page call, work held back meanwhile
// (queued tasks, calls that crossed a host script) gets its turn.
void PageCalls::afterCall() {
  if (busy() || closing_) return;
  bool pending = owner_.hasQueuedTasks();
  if (channel_) {
    for (const auto& c : channel_->connections())
      pending = pending || !c->deferred.empty() || !c->inbox.empty();
  }
  if (pending) schedulePump();
}

void PageCalls::schedulePump() {
  std::lock_guard<std::mutex> guard(pumpLock_);
  if (pumpSource_ || closing_) return;
  pumpSource_ = g_idle_add(
      [](gpointer data) -> gboolean {
        auto* calls = static_cast<PageCalls*>(data);
        {
          std::lock_guard<std::mutex> guard(calls->pumpLock_);
          calls->pumpSource_ = 0;
        }
        calls->pump();
        return G_SOURCE_REMOVE;
      },
      this);
  g_main_context_wakeup(nullptr);
}

void PageCalls::pump() {
  // While the page waits inside a call, queued tasks wait too; the end of
  // that call schedules this again.
  if (busy() || !owner_.isOpen() || !channel_) return;
  for (const auto& c : channel_->connections()) dispatchInvokes(c);
  if (busy() || !owner_.isOpen()) return;
  owner_.runQueuedTasks();
}

}  // namespace zq
