// Parameter torture: every registered node type, made through its table in a graph of targets,
// gets each hostile value in each of its parameters and is then asked everything a host may ask.
// The rules held: nothing crashes or throws, sanitizers stay silent, a finished picture answers
// the same twice, cleanup clears the needs-cleanup flag, the plug-in prints only the BMP
// reader's lines, and the process's peak memory stays under 1.5 GiB.
#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>

#include "tests/torture/TortureSupport.h"

namespace movfx::torture {
namespace {

constexpr uint64_t kMemoryBound = 3ull << 29;  // 1.5 GiB

class ParameterTorture : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        type_ = plugin_.find(GetParam());
        ASSERT_NE(type_, nullptr) << GetParam() << " is no longer registered";
        ASSERT_NE(plugin_.find("VOColor"), nullptr) << "the colour nodes to reference are missing";
    }

    // One case: a fresh graph of targets, the node under test configured, its registered
    // validation checks run on what it holds, then everything asked of it.
    void runCase(const std::string& where, const std::function<void(VideoObject&)>& configure,
                 bool keepLast) {
        if (tracing()) {
            std::fprintf(stderr, "%s\n", where.c_str());
        }
        Graph graph(files_.folder);
        addTargets(graph, plugin_);
        VideoObject* node = graph.add(*type_, u"subject");
        if (node == nullptr) {
            findings_.add(where, "create refused");
            return;
        }
        configure(*node);
        for (const ParameterInfo& p : type_->parameters) {
            if (ZephValidationCheck check =
                    ObjectDescription::findValidationCheck(type_->guid.c_str(), p.name)) {
                check(node->getParameter(p.name));
            }
        }
        exercise(*node, where, findings_, counts_, keepLast);
        ++counts_.cases;
    }

    void report(const std::string& printed) {
        for (const std::string& line : foreignLines(printed)) {
            findings_.add(GetParam(), "printed \"" + line.substr(0, 120) + "\"");
        }
        const uint64_t peak = peakResidentBytes();
        RecordProperty("cases", std::to_string(counts_.cases));
        RecordProperty("pictures", std::to_string(counts_.pictures));
        RecordProperty("pixels", std::to_string(counts_.pixels));
        RecordProperty("peak_rss_mib", std::to_string(peak >> 20));
        std::cout << GetParam() << ": " << counts_.cases << " cases, " << counts_.pictures
                  << " pictures, " << counts_.pixels << " pixel reads, peak resident memory "
                  << (peak >> 20) << " MiB\n";
        EXPECT_GT(counts_.cases, 0u);
        EXPECT_LT(peak, kMemoryBound);
        EXPECT_TRUE(findings_.items.empty()) << findings_.items.size() << " findings:\n"
                                             << findings_.summary();
    }

    Plugin plugin_;
    Files files_;
    const NodeType* type_ = nullptr;
    Findings findings_;
    Counts counts_;
};

// Each hostile value in each parameter, the others at one of two baselines; every second case
// leaves a picture with the node, so that destroying it must free what it holds.
TEST_P(ParameterTorture, EachHostileValueInEachParameter) {
    const std::vector<HostileValue> values = hostileValues(files_);
    bool keepLast = false;
    StdoutCapture capture;
    for (Baseline baseline : {Baseline::Defaults, Baseline::Alternate}) {
        const char* baselineName = baseline == Baseline::Defaults ? "defaults" : "alternate";
        for (const ParameterInfo& p : type_->parameters) {
            for (const HostileValue& value : values) {
                const std::string where = GetParam() + " \"" + narrow(p.name) +
                                          "\" = " + value.label +
                                          " (other parameters: " + baselineName + ")";
                runCase(
                    where,
                    [&](VideoObject& node) {
                        setBaselines(node, *type_, baseline, files_);
                        value.apply(node, p.name);
                    },
                    keepLast);
                keepLast = !keepLast;
            }
        }
        // And the baseline alone, and with no parameter at all.
        runCase(
            GetParam() + " at its " + baselineName + " baseline",
            [&](VideoObject& node) { setBaselines(node, *type_, baseline, files_); }, false);
    }
    runCase(
        GetParam() + " without parameters", [](VideoObject&) {}, true);
    report(capture.finish());
}

// Several parameters hostile at once: a sample of the cross product, the same on every run.
// Each parameter is at its baseline or takes one of the light hostile values.
TEST_P(ParameterTorture, HostileValuesInSeveralParametersAtOnce) {
    std::vector<HostileValue> light;
    for (HostileValue& v : hostileValues(files_)) {
        if (!v.heavy) {
            light.push_back(std::move(v));
        }
    }
    // A small generator of our own, so that the sample does not depend on the library's
    // distributions; seeded by the type's name.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (char c : GetParam()) {
        state = (state ^ static_cast<uint8_t>(c)) * 0x100000001B3ull;
    }
    auto next = [&state](uint64_t bound) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state % bound;
    };

    constexpr int kMixes = 300;
    StdoutCapture capture;
    for (int mix = 0; mix < kMixes; ++mix) {
        const Baseline baseline = mix % 2 == 0 ? Baseline::Defaults : Baseline::Alternate;
        std::vector<const HostileValue*> chosen;  // null: baseline
        std::string where = GetParam() + " mix " + std::to_string(mix) + ":";
        for (const ParameterInfo& p : type_->parameters) {
            const HostileValue* v = next(2) == 0 ? &light[next(light.size())] : nullptr;
            chosen.push_back(v);
            if (v != nullptr) {
                where += " \"" + narrow(p.name) + "\" = " + v->label + ";";
            }
        }
        runCase(
            where,
            [&](VideoObject& node) {
                setBaselines(node, *type_, baseline, files_);
                for (size_t i = 0; i < chosen.size(); ++i) {
                    if (chosen[i] != nullptr) {
                        chosen[i]->apply(node, type_->parameters[i].name);
                    }
                }
            },
            mix % 3 == 0);
    }
    report(capture.finish());
}

INSTANTIATE_TEST_SUITE_P(Registered, ParameterTorture, ::testing::ValuesIn(registeredTypeLabels()),
                         [](const ::testing::TestParamInfo<std::string>& type) {
                             return type.param;
                         });

}  // namespace
}  // namespace movfx::torture
