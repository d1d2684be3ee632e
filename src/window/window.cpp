#include "window/window.h"

#include <utility>

namespace zq {

void Window::dispatch(Task task) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    tasks_.push_back(std::move(task));
  }
  onTaskQueued();
}

InvokeHandler Window::invokeHandler() const {
  std::lock_guard<std::mutex> guard(lock_);
  return handler_;
}

void Window::setInvokeHandler(InvokeHandler handler) {
  std::lock_guard<std::mutex> guard(lock_);
  handler_ = std::move(handler);
}

void Window::deliverInvoke(std::string_view text) {
  InvokeHandler handler = invokeHandler();
  if (handler) handler(*this, text);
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
