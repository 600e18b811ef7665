/*
 * Backs Mutex and ConditionVariable with the Windows calls, treating their pointer members as the
 * system's own objects in place.
 */
#include <windows.h>

#include "encoder/sync.h"

namespace roq {
namespace {

static_assert(sizeof(SRWLOCK) == sizeof(void*) && sizeof(CONDITION_VARIABLE) == sizeof(void*));

SRWLOCK* AsLock(void** storage) { return reinterpret_cast<SRWLOCK*>(storage); }
CONDITION_VARIABLE* AsCondition(void** storage) { return reinterpret_cast<CONDITION_VARIABLE*>(storage); }

}  // namespace

void Mutex::lock() { AcquireSRWLockExclusive(AsLock(&lock_)); }
void Mutex::unlock() { ReleaseSRWLockExclusive(AsLock(&lock_)); }

// Call with the mutex held: it is released during the sleep and held again on return. Wakes can be
// spurious.
void ConditionVariable::Wait(Mutex& mutex) {
  SleepConditionVariableSRW(AsCondition(&condition_), AsLock(&mutex.lock_), INFINITE, 0);
}
void ConditionVariable::notify_one() { WakeConditionVariable(AsCondition(&condition_)); }
void ConditionVariable::notify_all() { WakeAllConditionVariable(AsCondition(&condition_)); }

}  // namespace roq
