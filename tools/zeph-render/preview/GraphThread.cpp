/*
 * Runs jobs one at a time on a single thread, with one waiting place per lane. enqueue() puts a
 * job and its ticket into the lane, serve() takes it out and runs it, and run() sleeps until the
 * ticket reaches a final state or the time is up. mutex_ guards the lanes, stopping_ and the
 * ticket states; wake_ rouses the thread, ended_ the callers.
 */
#include "tools/zeph-render/preview/GraphThread.h"

#include <utility>

namespace zephrender {

struct GraphThread::Ticket {
    enum class State { kWaiting, kRunning, kDone, kReplaced, kStopped } state = State::kWaiting;
};

GraphThread::GraphThread() {
    started_ = thread_.start([this] { serve(); }, kRowThreadStack, startError_);
}

// Waiting jobs are dropped unrun, but a running one is not interrupted: join() lasts until it
// returns.
GraphThread::~GraphThread() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (Waiting& waiting : lanes_) {
            if (waiting.ticket != nullptr) {
                waiting.ticket->state = Ticket::State::kStopped;
            }
            waiting = {};
        }
    }
    wake_.notify_all();
    ended_.notify_all();
    thread_.join();
}

std::shared_ptr<GraphThread::Ticket> GraphThread::enqueue(Lane lane, std::function<void()> job) {
    auto ticket = std::make_shared<Ticket>();
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || !started_) {
            ticket->state = Ticket::State::kStopped;
            return ticket;
        }
        Waiting& waiting = lanes_[static_cast<size_t>(lane)];
        // Only a waiting job can be replaced. A running one has already left its lane, so a new
        // job there waits behind it.
        if (waiting.ticket != nullptr) {
            waiting.ticket->state = Ticket::State::kReplaced;
        }
        waiting = {std::move(job), ticket};
    }
    wake_.notify_all();
    ended_.notify_all();  // the replaced job's caller
    return ticket;
}

// Called from within a job, this would wait for the very thread it occupies, until the timeout.
GraphThread::Outcome GraphThread::run(Lane lane, std::function<void()> job,
                                      std::chrono::milliseconds timeout) {
    const std::shared_ptr<Ticket> ticket = enqueue(lane, std::move(job));
    std::unique_lock lock(mutex_);
    const bool ended = ended_.wait_for(lock, timeout, [&] {
        return ticket->state != Ticket::State::kWaiting && ticket->state != Ticket::State::kRunning;
    });
    if (!ended) {
        // Still waiting: it is taken out, so that it cannot run for no one later.
        Waiting& waiting = lanes_[static_cast<size_t>(lane)];
        // After a timeout the job may be running already and the lane may hold someone else's,
        // which must stay. The running job goes on, so whatever it refers to must outlive this
        // call.
        if (waiting.ticket == ticket) {
            waiting = {};
        }
        return Outcome::kTimedOut;
    }
    switch (ticket->state) {
        case Ticket::State::kDone:
            return Outcome::kDone;
        case Ticket::State::kReplaced:
            return Outcome::kReplaced;
        default:
            return Outcome::kStopped;
    }
}

void GraphThread::post(Lane lane, std::function<void()> job) {
    enqueue(lane, std::move(job));
}

void GraphThread::serve() {
    for (;;) {
        Waiting next;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] {
                if (stopping_) {
                    return true;
                }
                for (const Waiting& waiting : lanes_) {
                    if (waiting.ticket != nullptr) {
                        return true;
                    }
                }
                return false;
            });
            if (stopping_) {
                return;
            }
            // Lower lanes go first: a job in lane 0 overtakes an older one waiting in lane 1.
            for (Waiting& waiting : lanes_) {
                if (waiting.ticket != nullptr) {
                    next = std::move(waiting);
                    waiting = {};
                    break;
                }
            }
            next.ticket->state = Ticket::State::kRunning;
        }
        // The mutex is free here, so a job may itself call post().
        try {
            next.job();
        } catch (...) {
            // The jobs answer their own failures; whatever escapes one must not end the thread.
        }
        {
            std::lock_guard lock(mutex_);
            // Set after an exception too: kDone means ended, not succeeded.
            next.ticket->state = Ticket::State::kDone;
        }
        ended_.notify_all();
    }
}

}  // namespace zephrender
