// Fuzzes the rules of zeph-render's output names that need no file system: which name reads as
// a URL, and the temporary name a file is first written under.
//
// The promises: the temporary name lies in the target's own folder (the same text up to the
// leaf), ends in ".TAG.partial", differs from the target, keeps its leaf within the file
// systems' 255 bytes by cutting the target's leaf only as far as needed and never inside a
// UTF-8 character; a URL is never one after "./".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/Utf8.h"
#include "tools/zeph-render/base/OutputName.h"

namespace {

void check(bool promise) {
    if (!promise) {
        std::abort();
    }
}

bool wellFormed(const std::string& text) {
    bool ok = true;
    platform::toUtf16(text, &ok);
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zephrender;
    const std::string name(reinterpret_cast<const char*>(data), size);
    const std::string tag = "k3v9x0q2";  // as the tool draws them: letters and digits
    const std::string suffix = "." + tag + ".partial";

    const std::string temporary = temporaryName(name, tag);
    const size_t start = leafStart(name);
    check(temporary != name);
    check(leafStart(temporary) == start);
    check(temporary.compare(0, start, name, 0, start) == 0);
    check(temporary.size() >= start + suffix.size());
    check(temporary.compare(temporary.size() - suffix.size(), suffix.size(), suffix) == 0);
    const size_t kept = temporary.size() - start - suffix.size();
    check(temporary.compare(start, kept, name, start, kept) == 0);
    const size_t leaf = name.size() - start;
    if (leaf + suffix.size() <= kMaxLeafBytes) {
        check(temporary == name + suffix);
    } else {
        check(kept + suffix.size() <= kMaxLeafBytes);
        check(kept + suffix.size() + 3 >= kMaxLeafBytes || !wellFormed(name.substr(start)));
        if (wellFormed(name.substr(start))) {
            check(wellFormed(temporary.substr(start)));
        }
    }

    if (looksLikeUrl(name)) {
        check(name.find("://") != std::string::npos);
        check(!looksLikeUrl("./" + name));
    }
    return 0;
}
