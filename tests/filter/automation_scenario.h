// One automation schedule played through a running graph, for the graph
// tests natively and under Wine: the spy plug-in's log shows in which
// buffer each scheduled change reached it.
#pragma once

#include "filter_fixture.h"

#include <functional>

namespace filter_testing {

// Hands one buffer of float stereo downstream with these properties.
using Deliver = std::function<HRESULT(const std::vector<uint8_t>& bytes, const test_graph::SampleProperties&)>;

// The spy's rate for the scenario: 8000 Hz, so 800 frames are 0.1 s.
inline constexpr DWORD automationRate = 8000;

// Adds the schedule to the filter through its IMediaParams face.
void addScenarioEnvelopes(IBaseFilter* filter);

// Streams the scenario's buffers (with media times, or without, so the
// filter counts elapsed time itself) and checks from the spy's log that
// each point reached the plug-in in the first buffer whose end passes it,
// in list order, the one after 500 s only after 500 s.
void playScenario(SpyLog& spy, const Deliver& deliver, bool withMediaTimes);

}  // namespace filter_testing
