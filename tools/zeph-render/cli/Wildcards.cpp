/*
 * Matches file names against '*' and '?' patterns and turns command-line names into lists of
 * files. expandWildcards splits each name after its last separator, tests the entries of that
 * folder with wildcardMatch and gathers the results in a separate list. The caller's vector is
 * replaced only once every name has succeeded, so a failure leaves it as it was.
 */
#include "tools/zeph-render/cli/Wildcards.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/CaseFold.h"
#include "platform/ToolFiles.h"
#include "tools/zeph-render/base/Base.h"

namespace zephrender {
namespace {

// The length of the UTF-8 sequence that starts with this byte (1 for a stray byte).
size_t sequenceLength(char lead) {
    const auto byte = static_cast<unsigned char>(lead);
    return byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
}

}  // namespace

bool wildcardMatch(std::string_view pattern, std::string_view name) {
    // Greedy with one point to come back to: the last '*' and the name's place after it.
    size_t p = 0, n = 0;
    size_t star = std::string_view::npos, afterStar = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            afterStar = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            // The minimum keeps a sequence cut short at the end of the name from carrying n past
            // it.
            n += std::min(sequenceLength(name[n]), name.size() - n);
        } else if (p < pattern.size() &&
                   platform::lowerAscii(pattern[p]) == platform::lowerAscii(name[n])) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            // Lets the last '*' take one more character and retries what follows it: for "a*bc" on
            // "abbc", 'c' fails at the second 'b', so '*' takes the first 'b' and "bc" then fits.
            p = star + 1;
            afterStar += std::min(sequenceLength(name[afterStar]), name.size() - afterStar);
            n = afterStar;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

bool expandWildcards(std::vector<std::string>& names, std::string& error) {
    std::vector<std::string> expanded;
    for (const std::string& name : names) {
        const size_t slash = name.find_last_of("/\\");
        const size_t start = slash == std::string::npos ? 0 : slash + 1;
        const std::string pattern = name.substr(start);
        if (pattern.find_first_of("*?") == std::string::npos || name.find_first_of("*?") < start) {
            expanded.push_back(name);
            continue;
        }
        const std::string folder = name.substr(0, start);
        std::vector<std::string> matches;
        std::error_code ec;
        // A folder that cannot be opened gives no entries, so it ends in the "no file matches"
        // error.
        for (std::filesystem::directory_iterator
                 entry(platform::toPath(folder.empty() ? std::string(".") : folder), ec),
             end;
             !ec && entry != end; entry.increment(ec)) {
            const std::string file = platform::fromPath(entry->path().filename());
            std::error_code kind;
            if (wildcardMatch(pattern, file) && entry->is_regular_file(kind)) {
                matches.push_back(folder + file);
            }
        }
        if (matches.empty()) {
            error = "no file matches " + quote(name);
            return false;
        }
        // Directory order is unspecified. The sort compares characters, not numbers: "part-10"
        // comes before "part-2".
        std::sort(matches.begin(), matches.end());
        expanded.insert(expanded.end(), matches.begin(), matches.end());
    }
    names = std::move(expanded);
    return true;
}

}  // namespace zephrender
