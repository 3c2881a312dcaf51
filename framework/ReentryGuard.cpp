#include "framework/ReentryGuard.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace movfx {
namespace {

// The durations measured during one outermost request, by node.
class DurationMemo {
public:
    struct Entry {
        double duration = 0.0;
        // How many levels below the node its measurement went: given again at a deeper level,
        // the duration must still be refused when measuring it afresh would have gone too deep.
        int height = 0;
        bool valid = true;
        // The nodes whose measurement used this one, directly: in a chain there is one, kept
        // without an allocation of its own.
        const void* firstDependant = nullptr;
        std::vector<const void*> moreDependants;

        void addDependant(const void* node) {
            if (firstDependant == nullptr) {
                firstDependant = node;
            } else {
                moreDependants.push_back(node);
            }
        }
    };

    Entry* find(const void* node) {
        const auto it = entries_.find(node);
        return it != entries_.end() ? &it->second : nullptr;
    }

    Entry& add(const void* node, double duration, int height) {
        Entry& entry = entries_[node];
        entry = Entry{duration, height, true, nullptr, {}};
        return entry;
    }

    // Forgets the node's duration and every duration measured through it. Each entry is
    // forgotten once, so a chain costs its length in all.
    void invalidate(const void* node) {
        std::vector<const void*> pending{node};
        while (!pending.empty()) {
            Entry* entry = find(pending.back());
            pending.pop_back();
            if (entry != nullptr && entry->valid) {
                entry->valid = false;
                if (entry->firstDependant != nullptr) {
                    pending.push_back(entry->firstDependant);
                }
                pending.insert(pending.end(), entry->moreDependants.begin(),
                               entry->moreDependants.end());
            }
        }
    }

private:
    std::unordered_map<const void*, Entry> entries_;
};

// What one thread's open requests share. Everything goes back to its start when the outermost
// request ends.
struct RequestThread {
    int depth = 0;  // request scopes open
    // The deepest level reached (or that a remembered duration would have reached) since the
    // innermost measurement began.
    int deepest = 0;
    bool overflowed = false;
    // Events that make a measured duration depend on the requests open around it: a node refused
    // because it was already answering, or a picture asked for while measuring (a host's node
    // may do that). A measurement during which the count moved is not remembered.
    uint64_t unsettled = 0;
    const void* measuring = nullptr;  // the node whose duration is being measured, innermost
    DurationMemo* memo = nullptr;     // made at the first duration worth remembering
    bool memoFailed = false;          // no memory for the memo: every duration is measured
};

// Static TLS on ELF: a module loaded with dlopen otherwise gets its thread-local block allocated
// lazily (dynamic TLS), which LeakSanitizer's exit scan of GCC 12 trips over (it crashed reading
// the block of zeph-render's main thread). The block is a few dozen bytes, well inside the
// surplus the C library keeps for modules loaded later.
#if defined(__ELF__)
#define MOVFX_STATIC_TLS __attribute__((tls_model("initial-exec")))
#else
#define MOVFX_STATIC_TLS
#endif

constinit thread_local RequestThread thread MOVFX_STATIC_TLS;

// Without memory for the memo the durations are measured each time, as they would be without it.
void dropMemo() {
    delete thread.memo;
    thread.memo = nullptr;
    thread.memoFailed = true;
}

void remember(const void* node, double duration, int height) {
    if (thread.memoFailed) {
        return;
    }
    try {
        if (thread.memo == nullptr) {
            thread.memo = new DurationMemo;
        }
        DurationMemo::Entry& entry = thread.memo->add(node, duration, height);
        if (thread.measuring != nullptr) {
            entry.addDependant(thread.measuring);
        }
    } catch (...) {
        dropMemo();
    }
}

}  // namespace

ReentryGuard::Scope::Scope(ReentryGuard& guard) : guard_(guard) {
    ++thread.depth;
    thread.deepest = std::max(thread.deepest, thread.depth);
    if (thread.overflowed) {
        return;
    }
    if (thread.depth > kMaxRequestDepth) {
        thread.overflowed = true;
        return;
    }
    if (guard_.active_) {
        ++thread.unsettled;
        return;
    }
    guard_.active_ = true;
    entered_ = true;
}

ReentryGuard::Scope::~Scope() {
    if (entered_) {
        guard_.active_ = false;
    }
    if (--thread.depth == 0) {
        delete thread.memo;
        thread = RequestThread{};
    }
}

bool ReentryGuard::Scope::overflowed() {
    return thread.overflowed;
}

void ReentryGuard::Scope::answeringPicture(const void* node) {
    if (thread.measuring != nullptr) {
        ++thread.unsettled;
    }
    if (thread.memo != nullptr) {
        try {
            thread.memo->invalidate(node);
        } catch (...) {
            dropMemo();
        }
    }
}

bool ReentryGuard::Scope::recall(const void* node, double& duration) {
    if (thread.memo == nullptr) {
        return false;
    }
    DurationMemo::Entry* entry = thread.memo->find(node);
    if (entry == nullptr || !entry->valid) {
        return false;
    }
    const int reached = thread.depth + entry->height;
    thread.deepest = std::max(thread.deepest, reached);
    if (reached > kMaxRequestDepth) {
        thread.overflowed = true;
        duration = 0.0;
        return true;
    }
    duration = entry->duration;
    if (thread.measuring != nullptr) {
        try {
            entry->addDependant(thread.measuring);
        } catch (...) {
            dropMemo();
        }
    }
    return true;
}

ReentryGuard::Scope::Measurement::Measurement(const void* node)
    : node_(node),
      outer_(thread.measuring),
      outerDeepest_(thread.deepest),
      outerUnsettled_(thread.unsettled) {
    thread.measuring = node;
    thread.deepest = thread.depth;
}

ReentryGuard::Scope::Measurement::~Measurement() {
    if (!finished_) {
        thread.measuring = outer_;
        thread.deepest = std::max(outerDeepest_, thread.deepest);
        ++thread.unsettled;  // left by an exception: nothing around it is remembered
    }
}

double ReentryGuard::Scope::Measurement::finish(double duration) {
    finished_ = true;
    const int height = thread.deepest - thread.depth;
    const bool settled = thread.unsettled == outerUnsettled_;
    thread.measuring = outer_;
    thread.deepest = std::max(outerDeepest_, thread.deepest);
    if (thread.overflowed) {
        return 0.0;
    }
    // The outermost node answers until the request ends, so its own duration is never asked
    // again within it: remembering it would only cost.
    if (settled && thread.depth > 1) {
        remember(node_, duration, height);
    }
    return duration;
}

}  // namespace movfx
