// The host's parameter store: one getParameter call, on a node that holds the eleven parameters
// of a text node (zeph-render sets every declared default), for the names a text picture reads
// for every pixel, a longer name and a name that is absent.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "host/zeph.h"
#include "tests/support/TestNodes.h"

namespace {

using namespace movfx::test;

class StoreOnly : public VideoObject {
public:
    explicit StoreOnly(const ZephString& name) : VideoObject(name) {}
    void cleanup() override {}
    Picture* getPicture(double, Picture*) override { return nullptr; }
    void releasePicture(Picture*) override {}
    double getDuration() override { return 0.0; }
};

void holdTextParameters(StoreOnly& node) {
    setString(node, u"text", u"movfx renders every pixel on demand");
    setString(node, u"font-path", u"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    setInteger(node, u"font-size", 96);
    setInteger(node, u"font-index", 0);
    setInteger(node, u"width", 1920);
    setInteger(node, u"height", 1080);
    setInteger(node, u"red", 255);
    setInteger(node, u"green", 240);
    setInteger(node, u"blue", 200);
    setEnum(node, u"align", 1);
    setBoolean(node, u"truncate", false);
}

// Each name is a static string, as the accessors keep theirs.
const std::vector<ZephString>& namesOf(int64_t set) {
    static const std::vector<ZephString> perPixel = {u"width", u"height", u"red",
                                                     u"green", u"blue",   u"align"};
    static const std::vector<ZephString> longer = {u"font-index"};
    static const std::vector<ZephString> absent = {u"alpha"};
    return set == 0 ? perPixel : set == 1 ? longer : absent;
}

void BM_GetParameter(benchmark::State& state) {
    StoreOnly node(u"text");
    holdTextParameters(node);
    const std::vector<ZephString>& names = namesOf(state.range(0));
    const ZephObject& store = node;  // called through the table of virtual operations
    for (auto _ : state) {
        for (const ZephString& name : names) {
            benchmark::DoNotOptimize(store.getParameter(name).type);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
    state.counters["time/read"] = benchmark::Counter(
        static_cast<double>(names.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// 0: the six names a text picture reads per pixel; 1: "font-index" (10 units); 2: absent.
BENCHMARK(BM_GetParameter)->ArgName("names")->Arg(0)->Arg(1)->Arg(2);

}  // namespace
