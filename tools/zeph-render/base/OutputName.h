// The rules for an output name that need no file system: a name that reads as a URL, and the
// temporary name a file is written under before it is renamed into place.
#pragma once

#include <cstddef>
#include <string>

namespace zephrender {

// The longest leaf (the name after the last folder separator) the file systems take, in bytes:
// NAME_MAX on Linux, and at least as many UTF-16 units on NTFS.
constexpr size_t kMaxLeafBytes = 255;

// Whether an output name begins as a URL does, "scheme://" with a scheme of two characters or
// more ("tcp://", "http://"; "C://" is a Windows drive). Every output name is a local file, so
// such a name is refused rather than made into folders named "tcp:"; "./tcp://..." is the file.
bool looksLikeUrl(const std::string& name);

// The name `target` is first written under: "LEAF.TAG.partial" in the target's own folder, so
// that the rename into place is one step of the file system. A leaf too long for that is cut,
// at a UTF-8 character's start, so that the temporary leaf takes at most kMaxLeafBytes bytes.
// `tag` makes the name unique to one render (a few letters and digits).
std::string temporaryName(const std::string& target, const std::string& tag);

// The part of `name` that is its leaf, from the last folder separator on ("/", and "\\" and a
// drive's ":" on Windows).
size_t leafStart(const std::string& name);

}  // namespace zephrender
