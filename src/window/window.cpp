/*
 * Keeps the task queue and the invoke handler under one lock, held only to copy, swap or test them
 * and not while a task or handler runs, so either may call back into the window.
 */
#include "window/window.h"

#include <utility>

namespace zq {

void Window::dispatch(Task task) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    tasks_.push_back(std::move(task));
  }
  // Called after the lock is released, since an override may take it again through hasQueuedTasks.
  onTaskQueued();
}

InvokeHandler Window::invokeHandler() const {
  std::lock_guard<std::mutex> guard(lock_);
  return handler_ ? *handler_ : InvokeHandler();
}

void Window::setInvokeHandler(InvokeHandler handler) {
  // An empty handler is stored as null, so deliverInvoke's single pointer test covers it.
  auto shared = handler ? std::make_shared<const InvokeHandler>(std::move(handler)) : nullptr;
  std::lock_guard<std::mutex> guard(lock_);
  handler_ = std::move(shared);
}

void Window::deliverInvoke(std::string_view text, std::string_view callerUrl) {
  if (!policy_.isStartDocument(callerUrl)) return;
  std::shared_ptr<const InvokeHandler> handler;
  {
    std::lock_guard<std::mutex> guard(lock_);
    handler = handler_;
  }
  if (handler) (*handler)(*this, text);
}

bool Window::runQueuedTasks() {
  std::deque<Task> batch;
  {
    std::lock_guard<std::mutex> guard(lock_);
    batch.swap(tasks_);
  }
  for (Task& task : batch) task(*this);
  return !batch.empty();
}

bool Window::hasQueuedTasks() const {
  std::lock_guard<std::mutex> guard(lock_);
  return !tasks_.empty();
}

}  // namespace zq
