#include "tools/zeph-render/cli/CommandLine.h"

#include <cmath>

#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/cli/Wildcards.h"
#include "tools/zeph-render/farm/Farm.h"
#include "tools/zeph-render/graph/Graph.h"
#include "tools/zeph-render/outputs/Outputs.h"
#include "tools/zeph-render/timeline/Timeline.h"

namespace zephrender {

namespace {

// Shared by --at, --from and --to, with the option's name passed in for the message. On failure
// `out` keeps its old value. The sign is not checked here, and whether --to lies before --from is
// settled in parseOptions once both are known.
bool readTime(const std::string& option, const std::string& text, std::optional<double>& out,
              std::string& error) {
    const std::optional<double> value = parseDecimal(text);
    if (!value) {
        error = option + " needs a number of seconds, not " + quote(text);
        return false;
    }
    out = *value;
    return true;
}

// Splits at the first comma, so "10,20" gives x = 10 and y = 20; without a comma it goes straight
// to the error. The numbers are read as 64-bit and compared with the limit before the cast,
// because 4294967296 would otherwise wrap to 0 and name a different pixel. Whether the point lies
// inside the picture cannot be known here.
bool readPixel(const std::string& text, std::optional<std::pair<uint32_t, uint32_t>>& out,
               std::string& error) {
    const size_t comma = text.find(',');
    if (comma != std::string::npos) {
        const std::optional<int64_t> x = parseInteger(text.substr(0, comma));
        const std::optional<int64_t> y = parseInteger(text.substr(comma + 1));
        if (x && y && *x >= 0 && *y >= 0 && *x <= UINT32_MAX && *y <= UINT32_MAX) {
            out =
                std::pair<uint32_t, uint32_t>(static_cast<uint32_t>(*x), static_cast<uint32_t>(*y));
            return true;
        }
    }
    error = "--pixel needs X,Y, two whole numbers from 0 to 4294967295 such as 10,20, not " +
            quote(text);
    return false;
}

// One option of the command line. The table below lists each option once: it drives the
// parsing, the help text and the "did you mean" suggestions.
struct OptionSpec {
    const char* name;   // "-o", "--node"; a short option takes its value glued on too ("-j8")
    const char* alias;  // another name ("-h" for "--help"), or null
    bool takesValue;
    // The help row: the option as shown and its explanation, lines after the first indented
    // under it. A null `usage` leaves the option out of the help (it shares another's row).
    const char* usage;
    // Lines are separated by "\n" without one at the end: usageText adds the last line break and
    // the indentation. It must not be null when `usage` is set, since usageText builds a string
    // from it.
    const char* help;
    // Takes the option (with its value); false with a message in `error` for a bad value.
    bool (*apply)(Options& options, const std::string& value, std::string& error);
};

// A build without the preview page still takes its options, to say so when run, but its help
// leaves them out.
#if defined(ZEPH_RENDER_PREVIEW)
constexpr bool kPreviewBuilt = true;
#else
constexpr bool kPreviewBuilt = false;
#endif

const OptionSpec kOptions[] = {
    {"-o", nullptr, true, "-o PATTERN",
     "output files, the frame number printf-style (default\n"
     "zeph-out/frame-%05d.png); - writes the frames to standard output;\n"
     "always local files, never a URL",
     [](Options& o, const std::string& v, std::string&) {
         o.output = v;
         // A separate flag, because `output` alone cannot tell a pattern the user typed from the
         // default when the two are the same text. The checks against --preview, --pixel and
         // --info depend on it.
         o.outputGiven = true;
         return true;
     }},
    {"--node", nullptr, true, "--node NAME",
     "render the node NAME instead of the graph's \"output\"",
     [](Options& o, const std::string& v, std::string& e) {
         // An empty value can arrive through "--node=" or an empty argument; refusing it here
         // gives a clearer message than a search for a node without a name.
         if (v.empty()) {
             e = "--node needs the name of a node; its value is empty";
             return false;
         }
         o.node = v;
         return true;
     }},
    {"--at", nullptr, true, "--at T", "render one frame, at T seconds",
     [](Options& o, const std::string& v, std::string& e) { return readTime("--at", v, o.at, e); }},
    {"--fps", nullptr, true, "--fps F", "frames per second (default the graph's canvas, else 25)",
     [](Options& o, const std::string& v, std::string& e) {
         const std::optional<double> fps = parseDecimal(v);
         if (!fps || !(*fps > 0)) {
             e = "--fps needs a number of frames per second above 0, not " + quote(v);
             return false;
         }
         o.fps = *fps;
         o.fpsGiven = true;
         return true;
     }},
    {"--from", nullptr, true, "--from A, --to B",
     "time range in seconds (default 0 to the node's duration, both\n"
     "ends included, a video file's end left out: duration x fps\n"
     "frames); a still renders one frame",
     [](Options& o, const std::string& v, std::string& e) {
         return readTime("--from", v, o.from, e);
     }},
    {"--to", nullptr, true, nullptr, nullptr,
     [](Options& o, const std::string& v, std::string& e) { return readTime("--to", v, o.to, e); }},
    {"--part", nullptr, true, "--part K/N",
     "render part K of N of the frames (a video part to --join, or the\n"
     "frame files numbered as in the whole)",
     [](Options& o, const std::string& v, std::string& e) {
         o.part = parsePartSpec(v, e);
         return o.part.has_value();
     }},
    {"--join", nullptr, false, "--join PART...",
     "join the video parts made with --part into the video file -o,\n"
     "without encoding them again; GRAPH, if given, adds its sound",
     [](Options& o, const std::string&, std::string&) {
         o.join = true;
         return true;
     }},
    {"--format", nullptr, true, "--format png|rgba",
     "8-bit RGBA PNG (default) or raw RGBA rows from the top (default\n"
     "with -o -)",
     [](Options& o, const std::string& v, std::string& e) {
         if (v == "png") {
             o.format = Options::Format::kPng;
         } else if (v == "rgba") {
             o.format = Options::Format::kRgba;
         } else {
             e = "--format is png or rgba, not " + quote(v);
             return false;
         }
         return true;
     }},
    {"-y", nullptr, false, "-y", "overwrite output files that exist already",
     [](Options& o, const std::string&, std::string&) {
         o.overwrite = true;
         return true;
     }},
    {"-n", nullptr, false, "-n",
     "never overwrite: refuse the render if an output file exists (the\n"
     "default without -y)",
     [](Options& o, const std::string&, std::string&) {
         o.neverOverwrite = true;
         return true;
     }},
    {"--codec", "-c:v", true, "--codec NAME",
     "the video encoder for .mp4, .mkv, .mov, .webm and .gif files:\n"
     "libx264 (default, or mpeg4 without it), libvpx-vp9 (default for\n"
     ".webm), mpeg4 or gif",
     [](Options& o, const std::string& v, std::string& e) {
         if (v.empty()) {
             e = "--codec needs the name of an encoder such as libx264";
             return false;
         }
         o.codec = v;
         return true;
     }},
    {"--crf", nullptr, true, "--crf N",
     "the video's constant quality, lower is better (libx264: 0 to 51,\n"
     "default 23; libvpx-vp9: 0 to 63, default 31)",
     [](Options& o, const std::string& v, std::string& e) {
         const std::optional<int64_t> crf = parseInteger(v);
         if (!crf || *crf < 0 || *crf > 63) {
             e = "--crf needs a whole number from 0 to 63, not " + quote(v);
             return false;
         }
         o.crf = static_cast<int>(*crf);
         return true;
     }},
    {"--preset", nullptr, true, "--preset NAME",
     "the encoder's speed against size (libx264: ultrafast ... medium\n"
     "(default) ... veryslow)",
     [](Options& o, const std::string& v, std::string& e) {
         if (v.empty()) {
             e = "--preset needs a name such as fast";
             return false;
         }
         o.preset = v;
         return true;
     }},
    {"--pix-fmt", nullptr, true, "--pix-fmt NAME",
     "the video's pixel format (default yuv420p, which every player\n"
     "plays)",
     [](Options& o, const std::string& v, std::string& e) {
         if (v.empty()) {
             e = "--pix-fmt needs a pixel format such as yuv420p";
             return false;
         }
         o.pixFmt = v;
         return true;
     }},
    {"--no-audio", nullptr, false, "--no-audio",
     "leave out the graph's \"audio\" tracks (a video file without\n"
     "sound; their files are not opened)",
     [](Options& o, const std::string&, std::string&) {
         o.noAudio = true;
         return true;
     }},
    {"-q", nullptr, false, "-q", "quiet: no progress line and no closing line",
     [](Options& o, const std::string&, std::string&) {
         o.quiet = true;
         return true;
     }},
    {"--pixel", nullptr, true, "--pixel X,Y",
     "print the red, green, blue and alpha of the picture at --at T\n"
     "(default 0) at (X, Y), and write no file",
     [](Options& o, const std::string& v, std::string& e) { return readPixel(v, o.pixel, e); }},
    {"--info", nullptr, false, "--info",
     "print the width and height of the picture at --at T (default 0)\n"
     "and the node's duration, and write no file",
     [](Options& o, const std::string&, std::string&) {
         o.info = true;
         return true;
     }},
    {"-j", nullptr, true, "-j N", "threads for the rows of a frame (default: all cores)",
     [](Options& o, const std::string& v, std::string& e) {
         const std::optional<int64_t> threads = parseInteger(v);
         if (!threads || *threads < 1 || *threads > 1024) {
             e = "-j needs a number of threads from 1 to 1024, not " + quote(v);
             return false;
         }
         o.threads = static_cast<unsigned>(*threads);
         return true;
     }},
    {"--list", nullptr, false, "--list", "list the plug-in's node types",
     [](Options& o, const std::string&, std::string&) {
         o.list = true;
         return true;
     }},
    {"--describe", nullptr, true, "--describe TYPE",
     "show a node type's parameters with their types and defaults",
     [](Options& o, const std::string& v, std::string&) {
         o.describe = v;
         return true;
     }},
    {"--expand", nullptr, false, "--expand",
     "print the node graph that the graph file's timeline stands for\n"
     "(a graph file itself), and render nothing",
     [](Options& o, const std::string&, std::string&) {
         o.expand = true;
         return true;
     }},
    {"--slideshow", nullptr, false, "--slideshow FILES...",
     "make a film of the photos and clips named after it (a folder: its\n"
     "photos and clips by name) instead of a graph file: each photo shown\n"
     "4 s, each clip whole, covering the frame, with 1-s dissolves",
     [](Options& o, const std::string&, std::string&) {
         o.slideshow = true;
         return true;
     }},
    {"--music", nullptr, true, "--music FILE", "the slideshow's music, faded out at its end",
     [](Options& o, const std::string& v, std::string&) {
         o.music = v;
         return true;
     }},
    {"--title", nullptr, true, "--title TEXT", "a title over the slideshow's first scene",
     [](Options& o, const std::string& v, std::string&) {
         o.title = v;
         return true;
     }},
    {"--write-timeline", nullptr, true, "--write-timeline FILE",
     "write the slideshow's timeline to FILE, to edit it further (and\n"
     "render it too when -o is given)",
     [](Options& o, const std::string& v, std::string&) {
         o.writeTimeline = v;
         return true;
     }},
    {"--plugin", nullptr, true, "--plugin PATH",
     "a plug-in module to load, and may be given again for more (default:\n"
     "the " ZEPH_RENDER_MODULE_NAME " installed with the tool and every module beside it)",
     [](Options& o, const std::string& v, std::string&) {
         o.plugins.push_back(v);
         return true;
     }},
    {"--memory-limit", nullptr, true, "--memory-limit SIZE",
     "the memory the decoded pictures, text buffers, frames and video\n"
     "encoder may take, in bytes or with K, M or G (default: half of\n"
     "the physical memory, at most half of the address-space limit);\n"
     "a graph past it is refused before anything is decoded",
     [](Options& o, const std::string& v, std::string& e) {
         o.memoryLimit = parseByteSize(v);
         if (!o.memoryLimit) {
             e = "--memory-limit needs a size in bytes from 1 up, with K, M or G for KiB, MiB "
                 "or GiB (such as 512M), not " +
                 quote(v);
             return false;
         }
         return true;
     }},
    {"--preview", nullptr, false, kPreviewBuilt ? "--preview" : nullptr,
     "serve a page that shows the graph live: scrub, play, probe\n"
     "pixels, and reload on every change of the graph file",
     [](Options& o, const std::string&, std::string&) {
         o.preview = true;
         return true;
     }},
    {"--port", nullptr, true, kPreviewBuilt ? "--port N" : nullptr,
     "the preview's port (default: a free one)",
     [](Options& o, const std::string& v, std::string& e) {
         const std::optional<int64_t> port = parseInteger(v);
         if (!port || *port < 1 || *port > 65535) {
             e = "--port needs a port number from 1 to 65535, not " + quote(v);
             return false;
         }
         o.port = static_cast<uint16_t>(*port);
         return true;
     }},
    {"--listen", nullptr, true, kPreviewBuilt ? "--listen ADDRESS" : nullptr,
     "the preview's IP address (default 127.0.0.1, this machine only)",
     [](Options& o, const std::string& v, std::string& e) {
         if (v.empty()) {
             e = "--listen needs an IP address such as 127.0.0.1";
             return false;
         }
         o.listen = v;
         return true;
     }},
    {"--help", "-h", false, "-h, --help", "show this help; --version shows the version",
     [](Options& o, const std::string&, std::string&) {
         o.help = true;
         return true;
     }},
    {"--version", nullptr, false, nullptr, nullptr,
     [](Options& o, const std::string&, std::string&) {
         o.version = true;
         return true;
     }},
};

// Looks for an exact name or alias, without abbreviations. The pointer leads into the static
// table, so it stays valid for the whole run; null means no such option.
const OptionSpec* findOption(const std::string& name) {
    for (const OptionSpec& spec : kOptions) {
        if (name == spec.name || (spec.alias != nullptr && name == spec.alias)) {
            return &spec;
        }
    }
    return nullptr;
}

// Aliases are left out, so a suggestion names an option by its main spelling: "--codec", not
// "-c:v".
std::vector<std::string> optionNames() {
    std::vector<std::string> names;
    for (const OptionSpec& spec : kOptions) {
        names.emplace_back(spec.name);
    }
    return names;
}

// The options --preview cannot take (it writes no file and answers no one question), or the
// preview's own options without it; empty when they fit.
std::string previewClash(const Options& options) {
    if (!options.preview) {
        return options.port     ? "--port sets the preview's port; add --preview"
               : options.listen ? "--listen sets the preview's address; add --preview"
                                : "";
    }
    const char* clash = options.outputGiven      ? "-o"
                        : options.pixel          ? "--pixel"
                        : options.info           ? "--info"
                        : options.format         ? "--format"
                        : options.list           ? "--list"
                        : options.describe       ? "--describe"
                        : options.expand         ? "--expand"
                        : options.overwrite      ? "-y"
                        : options.neverOverwrite ? "-n"
                                                 : options.videoOption();
    if (clash == nullptr) {
        return "";
    }
    return std::string("--preview shows the graph in a browser and writes no file; leave out ") +
           clash +
           " (the page has the pixel under the mouse, the picture's size and the node list)";
}

// The option --expand cannot take (it prints the graph and renders nothing), or nullptr.
const char* expandClash(const Options& options) {
    if (!options.expand) {
        return nullptr;
    }
    return options.outputGiven ? "-o"
           : options.pixel     ? "--pixel"
           : options.info      ? "--info"
           : options.list      ? "--list"
           : options.describe  ? "--describe"
           : options.join      ? "--join"
                               : nullptr;
}

// The photos of --slideshow, a name before it the first of them; then what it and its options
// cannot take, or lack: empty when they fit.
std::string readSlideshow(Options& options) {
    if (options.slideshow && options.graph) {
        options.slideshowFiles.insert(options.slideshowFiles.begin(), *options.graph);
        options.graph.reset();
    }
    if (!options.slideshow) {
        return options.music           ? "--music is the slideshow's; add --slideshow FILES..."
               : options.title         ? "--title is the slideshow's; add --slideshow FILES..."
               : options.writeTimeline ? "--write-timeline writes the slideshow's timeline; add "
                                         "--slideshow FILES..."
                                       : "";
    }
    if (options.slideshowFiles.empty()) {
        return "--slideshow needs the photos and clips to show, named after it";
    }
    const char* clash = options.join       ? "--join"
                        : options.list     ? "--list"
                        : options.describe ? "--describe"
                        : options.preview  ? "--preview"
                                           : nullptr;
    if (clash != nullptr) {
        return std::string("--slideshow makes a film of its photos; leave out ") + clash;
    }
    if (!options.outputGiven && !options.writeTimeline && !options.expand && !options.info &&
        !options.pixel) {
        return "--slideshow needs -o FILM.mp4 (or frame files), or --write-timeline FILE";
    }
    return "";
}

}  // namespace

std::string usageText() {
    std::string text =
        "usage: zeph-render [GRAPH] [options]\n"
        "       zeph-render [GRAPH] --join PART... -o FILM.mp4\n"
        "Renders the node \"output\" of the graph file GRAPH (JSON) to images; without GRAPH,\n"
        "the built-in demo.\n"
        "\n";
    // The explanations start in column 21, under one another.
    constexpr size_t kColumn = 18;
    // Each row becomes two spaces, the usage padded to 18 characters, and the explanation. A row
    // without usage has to be skipped before the strings below are built from its null pointers.
    for (const OptionSpec& spec : kOptions) {
        if (spec.usage == nullptr) {
            continue;
        }
        std::string usage = spec.usage;
        std::string help = spec.help;
        // An option too long for its column has its explanation start on the next line.
        if (usage.size() >= kColumn) {
            // Built by appending: GCC 12 at -O3 misreads help.insert(0, "\n") as an overlapping
            // copy (-Wrestrict).
            std::string shifted("\n");
            shifted += help;
            help = std::move(shifted);
        } else {
            // "--at T" has 6 characters and gets 12 spaces. "--format png|rgba" has 17 and still
            // gets one, while "--memory-limit SIZE" has 19 and takes the branch above.
            usage.append(kColumn - usage.size(), ' ');
        }
        // Puts 20 spaces after each line break: the row's own 2 and the column's 18. The break put
        // in front of a shifted explanation is handled by the same loop. The search goes on behind
        // the break just treated, and the inserted spaces hold no new one, so the loop ends.
        for (size_t newline = help.find('\n'); newline != std::string::npos;
             newline = help.find('\n', newline + 1)) {
            help.insert(newline + 1, std::string(kColumn + 2, ' '));
        }
        text += "  " + usage + help + "\n";
    }
    text +=
        "\n"
        "Exit status: 0 done, 1 the tool could not work (module, files, out of memory),\n"
        "2 bad graph or command line, 3 no frame could be rendered.\n";
    return text;
}

namespace {

// "--name=value", "--name value", and for short options with a value "-o value", "-ovalue",
// "-j 4", "-j4": the option's name in `arg`, and the value given with it.
void splitOption(const std::string& arg, std::string& name,
                 std::optional<std::string>& inlineValue) {
    name = arg;
    if (arg.rfind("--", 0) == 0) {
        if (const size_t equals = arg.find('='); equals != std::string::npos) {
            name = arg.substr(0, equals);
            inlineValue = arg.substr(equals + 1);
        }
    } else if (arg.size() > 2) {
        const OptionSpec* glued = findOption(arg.substr(0, 2));
        if (glued != nullptr && glued->takesValue) {
            name = arg.substr(0, 2);
            inlineValue = arg.substr(2);
        }
    }
}

// The arguments one by one into `options`: the names, the options and their values; false with
// `error` set at the first that is refused.
bool readArguments(const std::vector<std::string>& args, Options& options, std::string& error) {
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            if (options.join) {
                options.joinParts.push_back(arg);
                continue;
            }
            if (options.slideshow) {
                options.slideshowFiles.push_back(arg);
                continue;
            }
            if (options.graph) {
                error = "more than one graph file: " + quote(*options.graph) + " and " + quote(arg);
                return false;
            }
            options.graph = arg;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name;
        std::optional<std::string> inlineValue;
        splitOption(arg, name, inlineValue);
        const OptionSpec* spec = findOption(name);
        if (spec == nullptr) {
            error = "unknown option " + quote(arg) + didYouMean(name, optionNames());
            return false;
        }
        std::string value;
        if (!spec->takesValue && inlineValue) {
            error = name + " takes no value";
            return false;
        }
        if (spec->takesValue) {
            if (inlineValue) {
                value = *inlineValue;
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                error = name + " needs a value";
                return false;
            }
        }
        if (!spec->apply(options, value, error)) {
            return false;
        }
    }
    return true;
}

// What the options read cannot be together, or lack; empty when they fit.
std::string combinationError(Options& options) {
    if (const std::string clash = previewClash(options); !clash.empty()) {
        return clash;
    }
    if (const std::string slideshow = readSlideshow(options); !slideshow.empty()) {
        return slideshow;
    }
    if (options.list && options.describe) {
        return "--list and --describe cannot be combined";
    }
    if ((options.list || options.describe) && options.graph) {
        return std::string(options.list ? "--list" : "--describe") + " reads no graph file";
    }
    if (const char* expandOnly = expandClash(options); expandOnly != nullptr) {
        return std::string("--expand prints the graph and renders nothing; leave out ") +
               expandOnly;
    }
    if (options.pixel && options.info) {
        return "--pixel and --info cannot be combined";
    }
    if (options.at && (options.from || options.to)) {
        return "--at renders one frame and cannot be combined with --from or --to";
    }
    if ((options.pixel || options.info) && (options.from || options.to)) {
        return "--pixel and --info read the frame at --at T, not a range";
    }
    if ((options.pixel || options.info) && options.outputGiven) {
        return "--pixel and --info write no file; leave out -o";
    }
    if (options.format && targetIsVideoFile(options)) {
        return "--format chooses the format of frame files; the video file " +
               quote(options.output) +
               " takes its container from its extension and its encoder from --codec: leave "
               "out --format";
    }
    if (const char* videoOption = options.videoOption();
        videoOption != nullptr && !targetIsVideoFile(options)) {
        return std::string(videoOption) +
               " sets how a video file is encoded; write one with -o NAME.mp4 (or .mkv, "
               ".mov, .webm, .gif)";
    }
    if (options.outputGiven && !options.format && !options.toStdout() &&
        !unknownOutputKindError(options.output).empty()) {
        return unknownOutputKindError(options.output);
    }
    if (options.overwrite && options.neverOverwrite) {
        return "-y and -n cannot be combined";
    }
    if (options.to && *options.to < options.from.value_or(0.0)) {
        // The one check of the range's ends: --from is 0 when not given.
        return "--to " + formatDecimal(*options.to) + " lies before --from " +
               formatDecimal(options.from.value_or(0.0));
    }
    return "";
}

}  // namespace

std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error) {
    Options options;
    if (!readArguments(args, options, error)) {
        return std::nullopt;
    }
    error = combinationError(options);
    if (error.empty()) {
        error = checkPartOptions(options);
    }
#if defined(_WIN32)
    // cmd.exe hands "parts\part-*.mp4" over as written.
    if (error.empty() && options.join && !expandWildcards(options.joinParts, error)) {
        error = "--join: " + error;
    }
#endif
    if (!error.empty()) {
        return std::nullopt;
    }
    return options;
}

}  // namespace zephrender
