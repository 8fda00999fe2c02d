// One object per thread, for state a worker keeps between tasks (decoders'
// scratch, resampling contexts, transfer handles) without any locking.
#pragma once

#include <memory>
#include <new>

#ifdef _WIN32
#include "console/platform/windows_headers.h"
#endif

namespace deskmora {

// This thread's own T, made at its first use and destroyed when the thread
// ends. A thread_local object would do, but not on mingw-w64, which frees
// the storage of a thread's thread_local objects before it runs their
// destructors (the pool's threads crashed as they ended). There the object
// lives on the heap and a fiber-local slot's callback deletes it.
template <typename T>
T& per_thread() {
#ifdef _WIN32
  static const DWORD slot = FlsAlloc([](void* object) { delete static_cast<T*>(object); });
  if (slot == FLS_OUT_OF_INDEXES) throw std::bad_alloc();
  auto* object = static_cast<T*>(FlsGetValue(slot));
  if (object == nullptr) {
    auto made = std::make_unique<T>();
    if (!FlsSetValue(slot, made.get())) throw std::bad_alloc();
    object = made.release();
  }
  return *object;
#else
  thread_local T object;
  return object;
#endif
}

}  // namespace deskmora
