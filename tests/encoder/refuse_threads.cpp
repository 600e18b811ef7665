// Loaded before the C library (LD_PRELOAD), stands in for its pthread_create
// and refuses threads, as a system that has no more to give does: for the
// tests of what roq does then. ROQ_LIVE_THREADS (0 when not set) threads may
// be alive at once besides the main one, as under a limit on processes.
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace {

std::atomic<int> live{0};

struct Start {
  void* (*run)(void*);
  void* arg;
};

void Ended(void*) { live.fetch_sub(1); }

void* Run(void* p) {
  const Start start = *static_cast<Start*>(p);
  delete static_cast<Start*>(p);
  void* result = nullptr;
  pthread_cleanup_push(Ended, nullptr);
  result = start.run(start.arg);
  pthread_cleanup_pop(1);
  return result;
}

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*run)(void*), void* arg) {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const Create real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  const char* allowed = std::getenv("ROQ_LIVE_THREADS");
  if (live.fetch_add(1) >= (allowed ? std::atoi(allowed) : 0)) {
    live.fetch_sub(1);
    return EAGAIN;
  }
  const int error = real(thread, attr, Run, new Start{run, arg});
  if (error != 0) live.fetch_sub(1);
  return error;
}
