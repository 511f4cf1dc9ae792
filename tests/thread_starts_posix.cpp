// SPDX-License-Identifier: GPL-2.0-or-later
// Every thread of the process is started through pthread_create, which the program's own
// definition stands in front of: the dynamic linker binds the libraries' calls to it first.
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>

#include "thread_starts.h"

namespace {

std::atomic<std::size_t> started{0};

using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*body)(void*), void* argument) noexcept {
    static const auto next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    started.fetch_add(1);
    return next(thread, attributes, body, argument);
}

namespace chirpex::testing {

std::size_t threads_started() {
    return started.load();
}

}  // namespace chirpex::testing
