// The page's extension as the timing host loads it: the product's bridge
// with an observer that counts the engine's own work into the file that the
// host names (see engine_times.h). Without that file it is the product's.
#include <glib.h>
#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine_times.h"
#include "window/gtk/extension_documents.h"

namespace {

using zq::e2e::EngineTimes;

std::uint64_t micros() { return static_cast<std::uint64_t>(g_get_monotonic_time()); }

class EngineCounter final : public zq::gtkpage::EngineObserver {
 public:
  explicit EngineCounter(EngineTimes* times) : times_(times) {}

  void workBegun() override { starts_.push_back(micros()); }
  void workEnded() override {
    pending_ += micros() - starts_.back();
    starts_.pop_back();
  }
  void textSending() override {
    times_->latestTextMicros.store(pending_);
    settle();
    ++openCalls_;
  }
  void callReturned() override { --openCalls_; }
  void scriptAnswering() override { settle(); }

 private:
  EngineTimes* times_;
  std::vector<std::uint64_t> starts_;  // of the stretches still open, innermost last
  std::uint64_t pending_ = 0;          // ended stretches whose result has not gone yet
  int openCalls_ = 0;                  // invoke calls of this process not yet returned

  // Work whose result goes to the host while a call is open belongs to the
  // host's current page call; any other to none, or to the call it opens.
  void settle() {
    if (openCalls_ > 0) times_->totalMicros.fetch_add(pending_);
    pending_ = 0;
  }
};

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* userData) {
  const char* path = std::getenv(zq::e2e::kEngineTimesVariable);
  EngineTimes* times = path ? zq::e2e::mapEngineTimes(path, false) : nullptr;
  EngineCounter* counter = times ? new EngineCounter(times) : nullptr;
  if (counter) {
    g_object_set_data_full(G_OBJECT(extension), "zq-engine-counter", counter,
                           [](gpointer data) { delete static_cast<EngineCounter*>(data); });
  }
  zq::gtkpage::startPageBridge(extension, userData, counter);
}
