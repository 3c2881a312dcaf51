// The one thread that uses a preview's graph: the plug-in's nodes are made, asked and cleaned up
// on it only, one job at a time. Jobs come in lanes (a frame, a pixel, a look at the files); each
// lane holds at most one waiting job, and a newer job replaces the one waiting, whose caller is
// told at once. Dragging the timeline thus never queues a backlog: the graph thread always takes
// the newest request of each lane next.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "tools/zeph-render/render/Render.h"

namespace zephrender {

class GraphThread {
public:
    // Taken in this order when several lanes hold a job: a reload first, so that every later
    // picture comes from the new graph; then the cheap pixel answers; a frame made ahead, for a
    // page that plays, only when nothing else waits.
    enum class Lane { kFiles, kPixel, kFrame, kAhead };
    enum class Outcome {
        kDone,      // the job ran
        kReplaced,  // a newer job of its lane came before it began; it never runs
        kTimedOut,  // it had not ended within the time given; it may still run, or never
        kStopped,   // the thread stopped before it began
    };

    // Starts the thread (with the row threads' stack: a picture is asked for along the whole
    // chain of nodes); false from started() when the system refused it.
    GraphThread();
    ~GraphThread();  // drops what waits, lets the running job end, joins
    GraphThread(const GraphThread&) = delete;
    GraphThread& operator=(const GraphThread&) = delete;

    bool started() const { return started_; }
    int startError() const { return startError_; }

    // Runs `job` on the graph thread and waits for it, at most `timeout`. What the job makes is
    // for the caller to hold in state the job shares (a shared_ptr it captures): after a time-out
    // the job may still run and must not touch the caller's stack.
    Outcome run(Lane lane, std::function<void()> job, std::chrono::milliseconds timeout);
    // Hands `job` over without waiting for it.
    void post(Lane lane, std::function<void()> job);

private:
    struct Ticket;
    struct Waiting {
        std::function<void()> job;
        std::shared_ptr<Ticket> ticket;
    };
    static constexpr size_t kLanes = 4;

    std::shared_ptr<Ticket> enqueue(Lane lane, std::function<void()> job);
    void serve();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable ended_;  // a job ended, or was replaced, or the thread stopped
    std::array<Waiting, kLanes> lanes_;
    bool stopping_ = false;
    bool started_ = false;
    int startError_ = 0;
    // Last: joined before the members it uses go.
    WorkerThread thread_;
};

}  // namespace zephrender
