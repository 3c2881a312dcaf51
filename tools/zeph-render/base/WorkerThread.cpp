#include "tools/zeph-render/base/WorkerThread.h"

#include <pthread.h>

#include <utility>

namespace zephrender {

struct WorkerThread::State {
    std::function<void()> body;
    pthread_t thread{};
};

namespace {

void* runBody(void* state) {
    static_cast<std::function<void()>*>(state)->operator()();
    return nullptr;
}

}  // namespace

bool WorkerThread::start(std::function<void()> body, size_t stackBytes, int& error) {
    join();
    auto state = std::make_unique<State>();
    state->body = std::move(body);
    pthread_attr_t attributes;
    error = pthread_attr_init(&attributes);
    if (error != 0) {
        return false;
    }
    error = pthread_attr_setstacksize(&attributes, stackBytes);
    if (error == 0) {
        error = pthread_create(&state->thread, &attributes, &runBody, &state->body);
    }
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        return false;
    }
    state_ = std::move(state);
    return true;
}

WorkerThread::WorkerThread() = default;

WorkerThread::~WorkerThread() {
    join();
}

void WorkerThread::join() {
    if (state_ != nullptr) {
        pthread_join(state_->thread, nullptr);
        state_.reset();
    }
}

}  // namespace zephrender
