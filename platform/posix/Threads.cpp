/*
 * Runs a callable on a pthread with a chosen stack size, keeping it in a heap record that
 * joinThread frees.
 */
#include "platform/Threads.h"

#include <pthread.h>

#include <memory>
#include <utility>

namespace platform {

struct Thread {
    std::function<void()> body;
    pthread_t id{};
};

namespace {

void* runBody(void* thread) {
    static_cast<Thread*>(thread)->body();
    return nullptr;
}

}  // namespace

int startThread(std::function<void()> body, size_t stackBytes, Thread*& thread) {
    auto started = std::make_unique<Thread>();
    started->body = std::move(body);
    pthread_attr_t attributes;
    int error = pthread_attr_init(&attributes);
    if (error != 0) {
        return error;
    }
    // A size below PTHREAD_STACK_MIN fails here, so no thread starts and the error is returned.
    error = pthread_attr_setstacksize(&attributes, stackBytes);
    if (error == 0) {
        error = pthread_create(&started->id, &attributes, &runBody, started.get());
    }
    pthread_attr_destroy(&attributes);
    if (error == 0) {
        // Ownership passes to the caller only on success; otherwise the record is freed and
        // `thread` stays unchanged.
        thread = started.release();
    }
    return error;
}

void joinThread(Thread* thread) {
    if (thread != nullptr) {
        // The join comes first because the running body lives inside the record.
        pthread_join(thread->id, nullptr);
        delete thread;
    }
}

}  // namespace platform
