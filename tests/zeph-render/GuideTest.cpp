// The guide's tables of a node type's parameters (docs/zeph-render.md, a table headed
// "| parameter | default | ...", of the type the JSON example above it names first) held to what
// `zeph-render --describe` says of the type: the table names every parameter once and no other,
// and gives each default the description gives, as the description gives it.
//
// Checked rather than made from --describe: the table also says what a node itself falls back
// to where the description gives no default (a title's colour is white), which no description
// holds; such a cell is left as the guide writes it.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/zeph-render/RenderSupport.h"

namespace render_test {
namespace {

struct GuideTable {
    std::string type;
    int line = 0;
    // Each parameter the table names, with the default its row gives it ("" for none given).
    std::vector<std::pair<std::string, std::string>> defaults;
};

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    const size_t last = text.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

std::string withoutBackticks(std::string text) {
    std::erase(text, '`');
    return text;
}

std::vector<std::string> split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t at; (at = text.find(separator, from)) != std::string::npos;
         from = at + separator.size()) {
        parts.push_back(trimmed(text.substr(from, at - from)));
    }
    parts.push_back(trimmed(text.substr(from)));
    return parts;
}

// The guide's parameter tables; a row whose defaults do not pair with its names fails here.
std::vector<GuideTable> guideTables(const std::string& guide) {
    std::vector<GuideTable> tables;
    std::istringstream lines(guide);
    std::string line, type;
    int number = 0;
    GuideTable* table = nullptr;
    while (std::getline(lines, line)) {
        ++number;
        if (line.rfind("```json", 0) == 0) {
            type.clear();  // a table's type is the first the JSON example above it names
        }
        if (const size_t at = line.find("\"type\": \"VO");
            at != std::string::npos && type.empty()) {
            const size_t from = at + 9;
            type = line.substr(from, line.find('"', from) - from);
        }
        if (line.rfind("| parameter | default |", 0) == 0) {
            tables.push_back({type, number, {}});
            table = &tables.back();
            continue;
        }
        if (table == nullptr || line.rfind("|---", 0) == 0) {
            continue;
        }
        if (line.rfind("| ", 0) != 0) {
            table = nullptr;
            continue;
        }
        const std::vector<std::string> cells = split(line.substr(1), "|");
        const std::vector<std::string> names = split(cells.at(0), ", ");
        std::vector<std::string> given = split(cells.size() > 1 ? cells[1] : "", ", ");
        if (given.size() == 1 && given[0].empty()) {
            given.assign(names.size(), "");
        }
        EXPECT_EQ(given.size(), names.size()) << "line " << number << ": " << line;
        for (size_t i = 0; i < names.size() && i < given.size(); ++i) {
            table->defaults.emplace_back(withoutBackticks(names[i]), withoutBackticks(given[i]));
        }
    }
    return tables;
}

// The parameters --describe lists, with the description's default (nullopt: "no default").
std::map<std::string, std::optional<std::string>> describedDefaults(const std::string& out) {
    std::map<std::string, std::optional<std::string>> described;
    const size_t from = out.find("\nParameters:\n");
    std::istringstream lines(out.substr(from == std::string::npos ? out.size() : from + 13));
    for (std::string line; std::getline(lines, line) && !line.empty();) {
        if (line.rfind("      ", 0) == 0 || line.rfind("  ", 0) != 0) {
            continue;  // a parameter's description, under its line
        }
        const std::string name = line.substr(2, line.find(' ', 2) - 2);
        const size_t at = line.rfind("  default ");
        if (at == std::string::npos) {
            described[name] = std::nullopt;
            continue;
        }
        // A hexadecimal default shows its value after it: "0xFF (= 255)".
        const std::string text = line.substr(at + 10);
        described[name] = text.substr(0, text.find(" (= "));
    }
    return described;
}

// The same default: the same number ("1" and "1.0"), else the same text.
bool sameDefault(const std::string& guide, const std::string& described) {
    try {
        size_t guideUsed = 0, describedUsed = 0;
        const double a = std::stod(guide, &guideUsed);
        const double b = std::stod(described, &describedUsed);
        if (guideUsed == guide.size() && describedUsed == described.size()) {
            return a == b;
        }
    } catch (const std::exception&) {
    }
    return guide == described;
}

TEST_F(ScratchTest, GuideParameterTablesSayWhatDescribeSays) {
    if (!MOVFX_HAS_MEDIA_MODULE) {
        GTEST_SKIP() << "the guide's tables are of the media module's types";
    }
    std::ifstream file(MOVFX_SOURCE_DIR "/docs/zeph-render.md", std::ios::binary);
    const std::string guide((std::istreambuf_iterator<char>(file)), {});
    const std::vector<GuideTable> tables = guideTables(guide);
    ASSERT_FALSE(tables.empty()) << "no table headed \"| parameter | default |\"";
    std::set<std::string> types;
    for (const GuideTable& table : tables) {
        SCOPED_TRACE(table.type + ", the table at line " + std::to_string(table.line));
        types.insert(table.type);
        const Result r = run({"--describe", table.type});
        ASSERT_EQ(r.status, 0) << r.err;
        const auto described = describedDefaults(r.out);
        ASSERT_FALSE(described.empty()) << r.out;
        std::set<std::string> named;
        for (const auto& [name, given] : table.defaults) {
            SCOPED_TRACE(name);
            EXPECT_TRUE(named.insert(name).second) << "named twice";
            const auto found = described.find(name);
            if (found == described.end()) {
                ADD_FAILURE() << "no parameter of the type";
                continue;
            }
            if (found->second) {
                EXPECT_TRUE(sameDefault(given, *found->second))
                    << "the guide gives \"" << given << "\", the description \"" << *found->second
                    << "\"";
            }
        }
        for (const auto& [name, value] : described) {
            EXPECT_TRUE(named.count(name) != 0) << "the table leaves out " << name;
        }
    }
    for (const char* type : {"VOTitle", "VOVideoFile"}) {
        EXPECT_TRUE(types.count(type) != 0) << "no table of " << type << " is found";
    }
}

}  // namespace
}  // namespace render_test
