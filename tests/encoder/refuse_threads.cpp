// Loaded before the C library (LD_PRELOAD), stands in for its pthread_create
// and refuses every thread, as a system that has no more to give does: for the
// tests of what roq does then.
#include <pthread.h>

#include <cerrno>

extern "C" int pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) { return EAGAIN; }
