#include "automation_scenario.h"

#include <gtest/gtest.h>

#include "host_interfaces.h"

#include <string>

namespace filter_testing {
namespace {

// Before main: the spy of the bridged rows logs where the test reads it.
const bool logsShared = testing_support::sharePluginLogsWithBridges();

constexpr REFERENCE_TIME second = 10000000;

// The changes the scenario schedules, in the order they are added.
struct Scheduled {
    DWORD parameter;
    REFERENCE_TIME time;
    float value;
};
const Scheduled schedule[] = {
    {0, second / 4, 0.125f},         // a
    {1, second / 4, 0.25f},          // b: same time, added later, so applied after a
    {0, 6 * second / 10, 0.375f},    // c
    {0, 3 * second / 10, 0.5f},      // d: exactly the end of the third buffer, so in the fourth
    {1, 500 * second + second / 20, 0.75f},  // e: after 500 s
};

// Which buffer (counted from 0) each "setParameter" line came before.
std::vector<std::pair<int, std::string>> changesByBuffer(const std::vector<std::string>& lines) {
    std::vector<std::pair<int, std::string>> changes;
    int buffers = 0;
    for (const std::string& line : lines) {
        if (line.rfind("processReplacing ", 0) == 0) ++buffers;
        if (line.rfind("setParameter ", 0) == 0) changes.emplace_back(buffers, line.substr(13));
    }
    return changes;
}

}  // namespace

void addScenarioEnvelopes(IBaseFilter* filter) {
    // As a host compiled against the platform's layout calls it.
    using host_abi::Face;
    using host_abi::MediaParamsSlots;
    Face<MediaParamsSlots>* parameters = nullptr;
    ASSERT_EQ(S_OK, filter->QueryInterface(host_abi::ids::mediaParams, reinterpret_cast<void**>(&parameters)));
    for (const Scheduled& point : schedule) {
        host_abi::EnvelopeSegment segment{};
        segment.rtStart = 0;
        segment.rtEnd = point.time;
        segment.valStart = 0.99f;  // never reaches the plug-in
        segment.valEnd = point.value;
        segment.iCurve = 1;  // MP_CURVE_JUMP
        EXPECT_EQ(S_OK, parameters->slots->AddEnvelope(parameters, point.parameter, 1, &segment));
    }
    parameters->slots->Release(parameters);
}

void playScenario(SpyLog& spy, const Deliver& deliver, bool withMediaTimes) {
    spy.clearLog();
    // Ten buffers of 0.1 s, then buffers of 1 s up to 499.9 s... and then
    // two of 0.1 s across 500 s.
    std::vector<LONG> frames(10, 800);
    REFERENCE_TIME total = 10 * second / 10;
    while (total + second <= 499 * second + 9 * second / 10) {
        frames.push_back(8000);
        total += second;
    }
    while (total < 499 * second + 9 * second / 10) {
        frames.push_back(800);
        total += second / 10;
    }
    const int beforeFiveHundred = static_cast<int>(frames.size());  // this buffer ends at 500.0 s
    frames.push_back(800);
    frames.push_back(800);

    REFERENCE_TIME start = 0;
    for (LONG count : frames) {
        std::vector<uint8_t> bytes(static_cast<size_t>(count) * 8, 0);
        test_graph::SampleProperties properties;
        const REFERENCE_TIME end = start + count * second / automationRate;
        if (withMediaTimes) {
            properties.hasMediaTime = true;
            properties.mediaStart = start;
            properties.mediaStop = end;
        }
        ASSERT_EQ(S_OK, deliver(bytes, properties));
        start = end;
    }

    const std::vector<std::pair<int, std::string>> expected = {
        {2, "0 0.125"}, {2, "1 0.25"}, {3, "0 0.5"}, {6, "0 0.375"}, {beforeFiveHundred + 1, "1 0.75"}};
    EXPECT_EQ(expected, changesByBuffer(spy.lines()));
}

}  // namespace filter_testing
