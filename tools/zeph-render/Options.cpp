/*
 * Turns the command line into an Options value, or into one message saying what is wrong with it.
 * parseOptions walks the arguments once, splits each option into a name and a possible attached
 * value, and leaves times and pixel positions to two helpers. Conflicts between options are judged
 * after the walk, so their order on the line does not matter. Nothing is opened or rendered here:
 * graph and module paths are stored as given.
 */
#include "Options.h"

#include <cmath>

#include "Text.h"

namespace zephrender {

namespace {

// The literals join into one string, so each line carries its own line break. Option names and
// defaults are plain text here and must be changed together with the code that applies them.
const char kUsage[] =
    "usage: zeph-render [GRAPH] [options]\n"
    "Renders the node \"output\" of the graph file GRAPH (JSON) to images; without GRAPH,\n"
    "the built-in demo.\n"
    "\n"
    "  -o PATTERN        output files, the frame number printf-style (default\n"
    "                    zeph-out/frame-%05d.png); - writes the frames to standard output\n"
    "  --node NAME       render the node NAME instead of the graph's \"output\"\n"
    "  --at T            render one frame, at T seconds\n"
    "  --fps F           frames per second (default 25)\n"
    "  --from A, --to B  time range in seconds (default 0 to the node's duration, both\n"
    "                    ends included); a still renders one frame\n"
    "  --format png|rgba 8-bit RGBA PNG (default) or raw RGBA rows from the top (default\n"
    "                    with -o -)\n"
    "  --pixel X,Y       print the red, green, blue and alpha of the picture at --at T\n"
    "                    (default 0) at (X, Y), and write no file\n"
    "  --info            print the width and height of the picture at --at T (default 0)\n"
    "                    and the node's duration, and write no file\n"
    "  -j N              threads for the rows of a frame (default: all cores)\n"
    "  --list            list the plug-in's node types\n"
    "  --describe TYPE   show a node type's parameters with their types and defaults\n"
    "  --plugin PATH     the plug-in module to load (default: the movfx.so installed with\n"
    "                    the tool)\n"
    "  -h, --help        show this help; --version shows the version\n"
    "\n"
    "Exit status: 0 done, 1 the tool could not work (module, files), 2 bad graph or\n"
    "command line, 3 no frame could be rendered.\n";

// Leaves out untouched on failure and puts the option's name in the message, so that --at, --from
// and --to can share it. No range is checked here; parseOptions compares --from with --to at the
// end.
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

bool readPixel(const std::string& text, std::optional<std::pair<uint32_t, uint32_t>>& out,
               std::string& error) {
    const size_t comma = text.find(',');
    if (comma != std::string::npos) {
        const std::optional<int64_t> x = parseInteger(text.substr(0, comma));
        const std::optional<int64_t> y = parseInteger(text.substr(comma + 1));
        // Compared while still 64 bits wide, so that the casts lose nothing: 4294967295 passes,
        // while 4294967296 is refused instead of wrapping to 0. A missing comma ends at the same
        // message as a bad number.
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

}  // namespace

std::string usageText() {
    return kUsage;
}

// Stops at the first bad argument. error must be empty on entry, since the last test takes any
// text in it for a conflict. A repeated option overwrites its earlier value, so --at 1 --at 2
// keeps 2, but a second graph file is refused.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error) {
    Options options;
    // Kept apart from options.output so that the conflict test below notices -o whatever its
    // value, even an empty one.
    bool outputGiven = false;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        // An empty argument and a lone - count as the graph file, and so does what follows --,
        // which is how a file called -x.json can be given.
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            if (options.graph) {
                error = "more than one graph file: " + quote(*options.graph) + " and " + quote(arg);
                return std::nullopt;
            }
            options.graph = arg;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // "--name=value", "--name value", "-o value", "-ovalue", "-j 4", "-j4".
        std::string name = arg;
        // Optional rather than a plain string, so that --node= (a value, though empty) differs
        // from --node, which takes the next argument.
        std::optional<std::string> inlineValue;
        if (arg.rfind("--", 0) == 0) {
            // The first equals sign splits: --node=a=b gives the value a=b.
            if (const size_t equals = arg.find('='); equals != std::string::npos) {
                name = arg.substr(0, equals);
                inlineValue = arg.substr(equals + 1);
            }
        } else if (arg.size() > 2 && (arg[1] == 'o' || arg[1] == 'j')) {
            name = arg.substr(0, 2);
            inlineValue = arg.substr(2);
        }
        // Prefers the attached value, else takes the next argument and steps i so that the loop
        // does not read it again. A leading dash does not stop it: -o - depends on that, and
        // --node --info asks for a node called --info.
        auto value = [&](std::string& out) {
            if (inlineValue) {
                out = *inlineValue;
                return true;
            }
            if (i + 1 >= args.size()) {
                error = name + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        // Refuses --info=yes. In --info yes, the second word is left to the loop, which reads it
        // as the graph file.
        auto noValue = [&] {
            if (inlineValue) {
                error = name + " takes no value";
                return false;
            }
            return true;
        };
        std::string text;
        if (name == "-h" || name == "--help") {
            if (!noValue()) {
                return std::nullopt;
            }
            // Only sets a flag: the walk goes on, and a later mistake still makes the whole parse
            // fail.
            options.help = true;
        } else if (name == "--version") {
            if (!noValue()) {
                return std::nullopt;
            }
            options.version = true;
        } else if (name == "--list") {
            if (!noValue()) {
                return std::nullopt;
            }
            options.list = true;
        } else if (name == "--info") {
            if (!noValue()) {
                return std::nullopt;
            }
            options.info = true;
        } else if (name == "-o") {
            if (!value(options.output)) {
                return std::nullopt;
            }
            outputGiven = true;
        } else if (name == "--node") {
            if (!value(text)) {
                return std::nullopt;
            }
            options.node = text;
        } else if (name == "--describe") {
            if (!value(text)) {
                return std::nullopt;
            }
            options.describe = text;
        } else if (name == "--plugin") {
            if (!value(text)) {
                return std::nullopt;
            }
            options.plugin = text;
        } else if (name == "--at") {
            if (!value(text) || !readTime(name, text, options.at, error)) {
                return std::nullopt;
            }
        } else if (name == "--from") {
            if (!value(text) || !readTime(name, text, options.from, error)) {
                return std::nullopt;
            }
        } else if (name == "--to") {
            if (!value(text) || !readTime(name, text, options.to, error)) {
                return std::nullopt;
            }
        } else if (name == "--fps") {
            if (!value(text)) {
                return std::nullopt;
            }
            const std::optional<double> fps = parseDecimal(text);
            // The negated comparison also refuses a NaN, for which > is false, along with zero and
            // negative numbers.
            if (!fps || !(*fps > 0)) {
                error = "--fps needs a number of frames per second above 0, not " + quote(text);
                return std::nullopt;
            }
            options.fps = *fps;
        } else if (name == "--format") {
            if (!value(text)) {
                return std::nullopt;
            }
            if (text == "png") {
                options.format = Options::Format::kPng;
            } else if (text == "rgba") {
                options.format = Options::Format::kRgba;
            } else {
                error = "--format is png or rgba, not " + quote(text);
                return std::nullopt;
            }
        } else if (name == "--pixel") {
            if (!value(text) || !readPixel(text, options.pixel, error)) {
                return std::nullopt;
            }
        } else if (name == "-j") {
            if (!value(text)) {
                return std::nullopt;
            }
            const std::optional<int64_t> threads = parseInteger(text);
            if (!threads || *threads < 1 || *threads > 1024) {
                error = "-j needs a number of threads from 1 to 1024, not " + quote(text);
                return std::nullopt;
            }
            options.threads = static_cast<unsigned>(*threads);
        } else {
            // The message quotes the whole argument, but the suggestion starts from the name
            // alone: --fsp for --fsp=30. A new long option belongs in this list as well as in the
            // chain above.
            error = "unknown option " + quote(arg) +
                    didYouMean(name, {"--node", "--at", "--fps", "--from", "--to", "--format",
                                      "--pixel", "--info", "--list", "--describe", "--plugin",
                                      "--help", "--version"});
            return std::nullopt;
        }
    }

    // One chain, so of several conflicts only the first in this order is reported.
    if (options.list && options.describe) {
        error = "--list and --describe cannot be combined";
    } else if ((options.list || options.describe) && options.graph) {
        error = std::string(options.list ? "--list" : "--describe") + " reads no graph file";
    } else if (options.pixel && options.info) {
        error = "--pixel and --info cannot be combined";
    } else if (options.at && (options.from || options.to)) {
        error = "--at renders one frame and cannot be combined with --from or --to";
    } else if ((options.pixel || options.info) && (options.from || options.to)) {
        error = "--pixel and --info read the frame at --at T, not a range";
    } else if ((options.pixel || options.info) && outputGiven) {
        error = "--pixel and --info write no file; leave out -o";
    } else if (options.from && options.to && *options.to < *options.from) {
        // Equal ends pass: --from 2 --to 2 is accepted. With only one of the two given, there is
        // nothing to compare.
        error = "--to " + formatDecimal(*options.to) + " lies before --from " +
                formatDecimal(*options.from);
    }
    if (!error.empty()) {
        return std::nullopt;
    }
    return options;
}

}  // namespace zephrender
