// The rules every request for a picture or a duration follows before a node with inputs answers
// it, kept in this one place so that no node can forget them:
//
// - Re-entry: a node asked while it is already answering such a request (it reached itself
//   through its inputs, a reference cycle) answers none or 0 instead of recursing without end.
//   Nodes are used by one thread at a time, so a flag per node will do.
// - Depth: requests nest once per node of a chain, and a request opened while kMaxRequestDepth
//   are open on its thread is refused. The refusal spreads: from then on every request of the
//   same outermost request answers none or 0, so that a graph too deep to answer gives no
//   picture at the top rather than a picture with a hole in it.
// - Durations: within one outermost request a node's duration is measured once and remembered
//   (a chain of nodes that each ask their input's duration would otherwise cost time quadratic in
//   its length). The memo is dropped when the outermost request ends, so parameters and
//   references are read afresh at every request the host makes.
//
// The counters are per thread: a node answers on one thread at a time, but pictures are read and
// graphs asked on several.
#pragma once

#include <cstdint>

#include "host/RequestDepth.h"

namespace movfx {

class ReentryGuard {
public:
    class Scope {
    public:
        explicit Scope(ReentryGuard& guard);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

        // False when the node was already answering, or the request is too deep: the caller
        // answers none or 0.
        bool entered() const { return entered_; }
        // True once any request of the current outermost request went too deep: the node gives
        // back what it just made and answers none or 0.
        static bool overflowed();

        // Called by a node that goes on to answer a picture request: its remembered duration,
        // and those measured through it, no longer hold while it is answering (a request that
        // reaches it now is refused).
        void answeringPicture(const void* node);

        // The node's duration: the one remembered in this outermost request, or measure().
        template <class Measure>
        double duration(const void* node, Measure measure) {
            double known = 0.0;
            if (recall(node, known)) {
                return known;
            }
            Measurement measurement(node);
            return measurement.finish(measure());
        }

    private:
        // One measurement of a node's duration: what it asked and how deep it went.
        class Measurement {
        public:
            explicit Measurement(const void* node);
            ~Measurement();
            Measurement(const Measurement&) = delete;
            Measurement& operator=(const Measurement&) = delete;
            // Remembers the duration when it can be given again, and answers it (0 when the
            // request went too deep).
            double finish(double duration);

        private:
            const void* node_;
            const void* outer_;
            int outerDeepest_;
            uint64_t outerUnsettled_;
            bool finished_ = false;
        };

        bool recall(const void* node, double& duration);

        ReentryGuard& guard_;
        bool entered_ = false;
    };

private:
    bool active_ = false;
};

}  // namespace movfx
