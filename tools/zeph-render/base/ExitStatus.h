// The exit statuses of zeph-render.
#pragma once

namespace zephrender {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;   // the tool could not work: module, files, memory
constexpr int kExitBadInput = 2;  // the graph or the command line
constexpr int kExitNoFrame = 3;   // the node gave no picture to render
// 128 + SIGINT, the status a shell gives a program stopped by Ctrl+C.
constexpr int kExitInterrupted = 130;

}  // namespace zephrender
