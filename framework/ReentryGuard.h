// Guards a node against reference cycles: a node asked for a picture or its duration while it
// is already answering such a request (it reached itself through its inputs) answers none or 0
// instead of recursing without end. Nodes are used by one thread at a time, so a flag will do.
#pragma once

namespace movfx {

class ReentryGuard {
public:
    class Scope {
    public:
        explicit Scope(ReentryGuard& guard) : guard_(guard), entered_(!guard.active_) {
            guard_.active_ = true;
        }
        ~Scope() {
            if (entered_) {
                guard_.active_ = false;
            }
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        // False when the node was already answering: the caller answers none or 0.
        bool entered() const { return entered_; }

    private:
        ReentryGuard& guard_;
        bool entered_;
    };

private:
    bool active_ = false;
};

}  // namespace movfx
