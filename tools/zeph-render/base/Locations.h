// Where zeph-render finds what it did not get on the command line: the plug-in module and the
// demo media, first where `cmake --install` puts them beside the tool, then in the build and
// source trees the tool was built from.
#pragma once

#include <string>
#include <vector>

namespace zephrender {

// The module paths to try, in order.
std::vector<std::string> moduleCandidates();
// The first module candidate that exists; empty, with a message in `error`, when none does.
std::string findModule(std::string& error);
// That module and every other module in its folder (files with the module ending; beside the
// tool, where other libraries lie too, only those named movfx*), the first module first and the
// others by name; empty, with a message in `error`, when there is none.
std::vector<std::string> findModules(std::string& error);
// The folder of the demo graph's media: the installed one, else the source tree's examples/demo.
std::string demoFolder();

}  // namespace zephrender
