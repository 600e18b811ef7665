/*
 * Holds the active backend in a function-local static, creating the headless one whenever the slot
 * is found empty.
 */
#include "platform/core/backend.h"

#include "platform/headless/headless_backend.h"

namespace platform {
namespace {
std::unique_ptr<Backend>& Slot() {
  static std::unique_ptr<Backend> backend;
  return backend;
}
}  // namespace

Backend& CurrentBackend() {
  if (Slot() == nullptr) Slot() = MakeHeadlessBackend();
  return *Slot();
}

void SetBackend(std::unique_ptr<Backend> backend) { Slot() = std::move(backend); }

}  // namespace platform
