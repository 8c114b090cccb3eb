// The effect's media-parameter faces called directly: listing the plug-in's
// parameters with names, units and values, reading and setting them, the
// one time format, and the schedule the envelopes build, applied by the
// automation step of each float buffer.
#include "filter_fixture.h"

#include "vsthost/vst_host.h"

#include <gtest/gtest.h>

#include "compat/media_params.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

using namespace filter_testing;

template <typename T> T* faceOf(MadeFilter& filter, REFIID iid) {
    T* face = nullptr;
    EXPECT_EQ(S_OK, filter.base->QueryInterface(iid, reinterpret_cast<void**>(&face)));
    return face;
}

const GUID timeReference = {0x93AD712B, 0xDAA0, 0x4FFE, {0xBC, 0x81, 0xB0, 0xCE, 0x50, 0x0F, 0xCD, 0xD9}};

TEST(MediaParamInfo, ListsTheParametersWithNameUnitAndCurrentValue) {
    ambrelink::PluginEntry entry = entryForPlugin("gain");
    MadeFilter filter(entry);
    ASSERT_TRUE(filter.made());
    IMediaParamInfo* info = faceOf<IMediaParamInfo>(filter, IID_IMediaParamInfo);
    ASSERT_NE(nullptr, info);
    DWORD count = 0;
    EXPECT_EQ(S_OK, info->GetParamCount(&count));
    EXPECT_EQ(2u, count);

    filter->host->setParameter(0, 0.25f);
    MP_PARAMINFO parameter{};
    ASSERT_EQ(S_OK, info->GetParamInfo(0, &parameter));
    EXPECT_EQ(MPT_FLOAT, parameter.mpType);
    EXPECT_EQ(static_cast<MP_CAPS>(MP_CAPS_CURVE_JUMP), parameter.mopCaps);
    EXPECT_EQ(0.0f, parameter.mpdMinValue);
    EXPECT_EQ(1.0f, parameter.mpdMaxValue);
    EXPECT_EQ(0.25f, parameter.mpdNeutralValue);
    EXPECT_EQ(std::u16string(u"Gain"), std::u16string(reinterpret_cast<const char16_t*>(parameter.szLabel)));
    EXPECT_EQ(std::u16string(u"dB"), std::u16string(reinterpret_cast<const char16_t*>(parameter.szUnitText)));
    EXPECT_EQ(E_INVALIDARG, info->GetParamInfo(2, &parameter));

    // Gain, a zero, dB, a zero, then zeros to the end of the 128 bytes.
    WCHAR* text = nullptr;
    ASSERT_EQ(S_OK, info->GetParamText(0, &text));
    ASSERT_NE(nullptr, text);
    const char16_t expected[64] = {u'G', u'a', u'i', u'n', 0, u'd', u'B', 0};
    EXPECT_EQ(0, std::memcmp(expected, text, 128));
    CoTaskMemFree(text);
    EXPECT_EQ(E_INVALIDARG, info->GetParamText(2, &text));

    DWORD formats = 0;
    EXPECT_EQ(S_OK, info->GetNumTimeFormats(&formats));
    EXPECT_EQ(1u, formats);
    GUID format{};
    EXPECT_EQ(S_OK, info->GetSupportedTimeFormat(0, &format));
    EXPECT_TRUE(IsEqualGUID(timeReference, format));
    EXPECT_EQ(E_INVALIDARG, info->GetSupportedTimeFormat(1, &format));
    MP_TIMEDATA data = 7;
    format = GUID_NULL;
    EXPECT_EQ(S_OK, info->GetCurrentTimeFormat(&format, &data));
    EXPECT_TRUE(IsEqualGUID(timeReference, format));
    EXPECT_EQ(0u, data);
    info->Release();
}

TEST(MediaParams, ReadsAndSetsValuesAndAcceptsOnlyReferenceTime) {
    ambrelink::PluginEntry entry = entryForPlugin("gain");
    MadeFilter filter(entry);
    ASSERT_TRUE(filter.made());
    IMediaParams* parameters = faceOf<IMediaParams>(filter, IID_IMediaParams);
    ASSERT_NE(nullptr, parameters);
    EXPECT_EQ(S_OK, parameters->SetParam(1, 0.75f));
    EXPECT_EQ(0.75f, filter->host->getParameter(1));
    MP_DATA value = 0;
    EXPECT_EQ(S_OK, parameters->GetParam(1, &value));
    EXPECT_EQ(0.75f, value);
    EXPECT_EQ(E_INVALIDARG, parameters->SetParam(2, 0.5f));
    EXPECT_EQ(E_INVALIDARG, parameters->GetParam(2, &value));
    EXPECT_EQ(E_INVALIDARG, parameters->FlushEnvelope(2, 0, 100));
    EXPECT_EQ(S_OK, parameters->SetTimeFormat(timeReference, 0));
    EXPECT_EQ(E_INVALIDARG, parameters->SetTimeFormat(GUID_NULL, 0));
    EXPECT_EQ(E_POINTER, parameters->AddEnvelope(0, 1, nullptr));
    parameters->Release();
}

// A float buffer with media times (or none) and the given frame count.
class TimedSample : public test_graph::BufferSample {
public:
    TimedSample(std::vector<uint8_t>& bytes, bool timed, LONGLONG start, LONGLONG end)
        : BufferSample(bytes), timed(timed), start(start), end(end) {}
    STDMETHODIMP GetMediaTime(LONGLONG* s, LONGLONG* e) override {
        if (!timed) return VFW_E_MEDIA_TIME_NOT_SET;
        *s = start;
        *e = end;
        return S_OK;
    }

private:
    bool timed;
    LONGLONG start, end;
};

class Automation : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(spy.ready());
        spy.reset("askinentry=0 params=3");
        filter = std::make_unique<MadeFilter>(entry);
        ASSERT_TRUE(filter->made());
        parameters = faceOf<IMediaParams>(*filter, IID_IMediaParams);
        ASSERT_NE(nullptr, parameters);
        useFormat(**filter, WAVE_FORMAT_IEEE_FLOAT, 2, 1000);
        (*filter)->StartStreaming();
    }
    void TearDown() override {
        if (parameters) parameters->Release();
    }

    void add(DWORD index, std::vector<std::pair<REFERENCE_TIME, float>> ends) {
        std::vector<MP_ENVELOPE_SEGMENT> segments;
        for (auto [time, value] : ends) segments.push_back({time - 5, time, 0.999f, value, MP_CURVE_LINEAR, 0});
        ASSERT_EQ(S_OK, parameters->AddEnvelope(index, static_cast<DWORD>(segments.size()), segments.data()));
    }
    // The changes the plug-in got for one buffer of `frames` stereo frames.
    std::vector<std::string> buffer(LONG frames, bool timed = false, LONGLONG start = 0, LONGLONG end = 0) {
        spy.clearLog();
        std::vector<uint8_t> bytes(static_cast<size_t>(frames) * 8);
        TimedSample sample(bytes, timed, start, end);
        EXPECT_EQ(S_OK, (*filter)->Transform(&sample));
        return spy.linesStartingWith("setParameter");
    }

    SpyLog spy;
    ambrelink::PluginEntry entry = entryForPlugin("spy");
    std::unique_ptr<MadeFilter> filter;
    IMediaParams* parameters = nullptr;
};

TEST_F(Automation, SegmentsBecomeJumpsToTheirEndValuesAtTheirEndTimes) {
    add(1, {{300, 0.125f}, {100, 0.25f}, {200, 0.5f}});
    EXPECT_EQ(3u, (*filter)->automationList.size());
    // Media end times 150, 250, 350: one point each, never a start value.
    EXPECT_EQ(std::vector<std::string>{"setParameter 1 0.25"}, buffer(10, true, 0, 150));
    EXPECT_EQ(std::vector<std::string>{"setParameter 1 0.5"}, buffer(10, true, 150, 250));
    EXPECT_EQ(std::vector<std::string>{}, buffer(10, true, 250, 300));  // 300 is not before 300
    EXPECT_EQ(std::vector<std::string>{"setParameter 1 0.125"}, buffer(10, true, 300, 301));
}

// The later envelope takes precedence: of two points for one parameter at
// one time, the one added later is applied last and its value stays.
TEST_F(Automation, OfTwoPointsAtOneTimeTheOneAddedLaterStays) {
    add(0, {{100, 0.25f}});
    add(0, {{100, 0.75f}});
    EXPECT_EQ((std::vector<std::string>{"setParameter 0 0.25", "setParameter 0 0.75"}), buffer(10, true, 0, 101));
    EXPECT_EQ(0.75f, (*filter)->host->getParameter(0));
    // Within one envelope too: the later segment.
    add(1, {{200, 0.5f}, {200, 0.125f}});
    EXPECT_EQ((std::vector<std::string>{"setParameter 1 0.5", "setParameter 1 0.125"}), buffer(10, true, 101, 201));
}

TEST_F(Automation, FlushRemovesThatParametersPointsInTheRangeOnly) {
    add(0, {{100, 0.1f}, {200, 0.2f}, {300, 0.3f}, {400, 0.4f}});
    add(1, {{200, 0.5f}});
    EXPECT_EQ(S_OK, parameters->FlushEnvelope(0, 200, 300));  // both bounds included
    EXPECT_EQ((std::vector<std::string>{"setParameter 0 0.1", "setParameter 1 0.5", "setParameter 0 0.4"}),
              buffer(10, true, 0, 1000));
    EXPECT_EQ(S_OK, parameters->FlushEnvelope(0, 0, 50));  // nothing there: the cursor stays
    EXPECT_EQ(std::vector<std::string>{}, buffer(10, true, 1000, 2000));
}

TEST_F(Automation, WithoutMediaTimesTheFilterCountsTheFramesAndANewRunStartsOver) {
    // 1000 Hz: 10 frames are 100 000 units.
    add(2, {{150000, 0.5f}, {250000, 0.75f}});
    add(0, {{50000, 0.25f}});
    EXPECT_EQ(std::vector<std::string>{"setParameter 0 0.25"}, buffer(10));  // ends at 100 000
    EXPECT_EQ(std::vector<std::string>{"setParameter 2 0.5"}, buffer(10));
    EXPECT_EQ(std::vector<std::string>{"setParameter 2 0.75"}, buffer(10));
    // A new run replays the schedule from its start.
    (*filter)->StopStreaming();
    (*filter)->StartStreaming();
    EXPECT_EQ(std::vector<std::string>{"setParameter 0 0.25"}, buffer(10));
}

// An envelope added or flushed for one parameter brings back that
// parameter's latest past point, and leaves every other parameter as it is,
// a value the host set meanwhile included.
TEST_F(Automation, AnEnvelopeEditRewindsOnlyTheParameterItChanged) {
    add(2, {{50000, 0.5f}});
    add(1, {{60000, 0.375f}, {70000, 0.625f}});
    EXPECT_EQ((std::vector<std::string>{"setParameter 2 0.5", "setParameter 1 0.375", "setParameter 1 0.625"}),
              buffer(10));  // ends at 100 000
    spy.clearLog();
    ASSERT_EQ(S_OK, parameters->SetParam(2, 0.875f));
    ASSERT_EQ(S_OK, parameters->SetParam(1, 0.875f));
    // A point in the past and one ahead, for parameter 0 only.
    add(0, {{20000, 0.25f}, {150000, 0.125f}});
    EXPECT_EQ((std::vector<std::string>{"setParameter 0 0.25", "setParameter 0 0.125"}), buffer(10));
    EXPECT_EQ(0.875f, (*filter)->host->getParameter(2));
    // Flushing parameter 1's last point brings back its one before.
    ASSERT_EQ(S_OK, parameters->FlushEnvelope(1, 70000, 70000));
    EXPECT_EQ(std::vector<std::string>{"setParameter 1 0.375"}, buffer(10));
    EXPECT_EQ(0.875f, (*filter)->host->getParameter(2));
}

TEST_F(Automation, PointsAfter429SecondsKeepTheirPlace) {
    const REFERENCE_TIME second = 10000000;
    add(0, {{500 * second, 0.5f}, {10 * second, 0.25f}});
    EXPECT_EQ(std::vector<std::string>{"setParameter 0 0.25"}, buffer(10, true, 0, 11 * second));
    EXPECT_EQ(std::vector<std::string>{}, buffer(10, true, 499 * second, 500 * second));
    EXPECT_EQ(std::vector<std::string>{"setParameter 0 0.5"}, buffer(10, true, 500 * second, 500 * second + 1));
    // Counted time too: 16384 frames at 1000 Hz are 16.384 s a buffer.
    (*filter)->StopStreaming();
    (*filter)->StartStreaming();
    int buffers = 0;
    std::vector<std::string> changes;
    while (changes.size() < 2 && buffers < 100) {
        for (const std::string& line : buffer(16384)) changes.push_back(std::to_string(buffers) + " " + line);
        ++buffers;
    }
    // 10 s is passed in buffer 0; 500 s in buffer 30 (ends at 507.904 s; buffer 29 ends at 491.52 s).
    EXPECT_EQ((std::vector<std::string>{"0 setParameter 0 0.25", "30 setParameter 0 0.5"}), changes);
}

// More changes due in one buffer than the step hands over at once: all of
// them reach the plug-in, in list order, and the next buffer starts after
// the last one.
TEST_F(Automation, ManyPointsDueInOneBufferAllArriveInOrder) {
    std::vector<std::string> expected;
    for (int i = 0; i < 150; ++i) {
        const float value = static_cast<float>(i) / 256.0f;
        MP_ENVELOPE_SEGMENT point = {0, 100 + i, 0.0f, value, MP_CURVE_JUMP, 0};
        ASSERT_EQ(S_OK, parameters->AddEnvelope(i % 3, 1, &point));
        char line[64];
        std::snprintf(line, sizeof line, "setParameter %d %g", i % 3, value);
        expected.push_back(line);
    }
    add(1, {{1000, 0.75f}});
    EXPECT_EQ(expected, buffer(10, true, 0, 500));
    EXPECT_EQ(std::vector<std::string>{"setParameter 1 0.75"}, buffer(10, true, 500, 1001));
}

// 16-bit buffers get the schedule as float ones do, with media times or
// with the time counted from their frames.
TEST_F(Automation, SixteenBitBuffersApplyTheScheduleToo) {
    add(0, {{1, 0.5f}});
    add(1, {{150000, 0.25f}});
    for (WORD channels : {2, 1}) {
        SCOPED_TRACE(channels);
        useFormat(**filter, WAVE_FORMAT_PCM, channels, 1000);
        (*filter)->StopStreaming();
        (*filter)->StartStreaming();
        auto pcmBuffer = [&](bool timed, LONGLONG end) {
            spy.clearLog();
            std::vector<uint8_t> bytes(static_cast<size_t>(10) * 2 * channels);  // 10 frames
            TimedSample sample(bytes, timed, 0, end);
            EXPECT_EQ(S_OK, (*filter)->Transform(&sample));
            return spy.linesStartingWith("setParameter");
        };
        EXPECT_EQ(std::vector<std::string>{"setParameter 0 0.5"}, pcmBuffer(true, 1000));
        (*filter)->StopStreaming();
        (*filter)->StartStreaming();
        EXPECT_EQ(std::vector<std::string>{"setParameter 0 0.5"}, pcmBuffer(false, 0));  // ends at 100 000
        EXPECT_EQ(std::vector<std::string>{"setParameter 1 0.25"}, pcmBuffer(false, 0));
    }
}

// DWORD_ALLPARAMS stands for every parameter where a method takes an
// index; an index the plug-in does not have is refused everywhere.
TEST_F(Automation, AllParametersAtOnceAndIndicesThePlugInDoesNotHave) {
    spy.clearLog();
    EXPECT_EQ(S_OK, parameters->SetParam(DWORD_ALLPARAMS, 0.25f));
    EXPECT_EQ((std::vector<std::string>{"setParameter 0 0.25", "setParameter 1 0.25", "setParameter 2 0.25"}),
              spy.linesStartingWith("setParameter"));
    MP_DATA value = 0;
    EXPECT_EQ(E_INVALIDARG, parameters->GetParam(DWORD_ALLPARAMS, &value));

    // Adding for a parameter the plug-in does not have stores nothing.
    MP_ENVELOPE_SEGMENT point = {0, 100, 0.0f, 0.5f, MP_CURVE_JUMP, 0};
    EXPECT_EQ(E_INVALIDARG, parameters->AddEnvelope(3, 1, &point));
    EXPECT_TRUE((*filter)->automationList.empty());

    // An envelope for all of them, and one more point for one; a flush of
    // all of them up to 300 takes every point there and keeps the later one.
    EXPECT_EQ(S_OK, parameters->AddEnvelope(DWORD_ALLPARAMS, 1, &point));
    add(1, {{400, 0.75f}});
    EXPECT_EQ(4u, (*filter)->automationList.size());
    EXPECT_EQ(S_OK, parameters->FlushEnvelope(DWORD_ALLPARAMS, 0, 300));
    EXPECT_EQ(std::vector<std::string>{"setParameter 1 0.75"}, buffer(10, true, 0, 1000));
}

// A host may hand over a whole envelope in one call and in any order: the
// schedule comes out as if each point had been added on its own, after the
// last point of an equal or earlier time, and a long envelope takes no time
// worth noticing (the streaming thread waits for the schedule meanwhile).
TEST_F(Automation, AnEnvelopeInOneCallIsScheduledAsItsPointsOneByOne) {
    add(0, {{300, 0.5f}, {100, 0.5f}});
    std::vector<ambrelink::AutomationPoint> expected = (*filter)->automationList.points();
    std::vector<MP_ENVELOPE_SEGMENT> segments;
    for (int i = 0; i < 400; ++i) {
        const REFERENCE_TIME time = (i * 37) % 11 * 100;  // unsorted, with many equal times, some on the points above
        const float value = static_cast<float>(i) / 400.0f;
        segments.push_back({0, time, 0.0f, value, MP_CURVE_JUMP, 0});
        const auto at = std::find_if(expected.begin(), expected.end(),
                                     [&](const ambrelink::AutomationPoint& p) { return p.time > time; });
        expected.insert(at, {time, 1, value});
    }
    ASSERT_EQ(S_OK, parameters->AddEnvelope(1, static_cast<DWORD>(segments.size()), segments.data()));
    std::vector<ambrelink::AutomationPoint> list = (*filter)->automationList.points();
    ASSERT_EQ(expected.size(), list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(expected[i].time, list[i].time) << i;
        EXPECT_EQ(expected[i].parameterIndex, list[i].parameterIndex) << i;
        EXPECT_EQ(expected[i].value, list[i].value) << i;
    }

    // A quarter of a million points, latest first: at most a few seconds
    // even on a loaded machine (adding them one place at a time took
    // minutes), and the earliest comes first.
    segments.clear();
    const int count = 250000;
    for (int i = 0; i < count; ++i)
        segments.push_back({0, 1000 + static_cast<REFERENCE_TIME>(count - i) * 10, 0.0f, 0.25f, MP_CURVE_JUMP, 0});
    segments.back().valEnd = 0.75f;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(S_OK, parameters->AddEnvelope(2, count, segments.data()));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    list = (*filter)->automationList.points();
    ASSERT_EQ(expected.size() + count, list.size());
    EXPECT_EQ(1010, list[expected.size()].time);
    EXPECT_EQ(0.75f, list[expected.size()].value);
}

// Values outside the parameters' range 0 to 1 are refused: real plug-ins
// throw or crash on them.
TEST_F(Automation, ValuesOutsideZeroToOneAreRefusedAndNothingReachesThePlugIn) {
    spy.clearLog();
    for (float bad : {1.0000001f, 1.5f, -0.001f, -1.0f, NAN, INFINITY}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(E_INVALIDARG, parameters->SetParam(0, bad));
        std::vector<MP_ENVELOPE_SEGMENT> segments = {{0, 100, 0.0f, 0.5f, MP_CURVE_JUMP, 0},
                                                     {0, 200, 0.0f, bad, MP_CURVE_JUMP, 0}};
        EXPECT_EQ(E_INVALIDARG, parameters->AddEnvelope(0, 2, segments.data()));
    }
    EXPECT_TRUE(spy.log().empty());
    EXPECT_TRUE((*filter)->automationList.empty());
    EXPECT_EQ(S_OK, parameters->SetParam(0, 0.0f));
    EXPECT_EQ(S_OK, parameters->SetParam(1, 1.0f));
    // Start values are never used, so they are not checked.
    MP_ENVELOPE_SEGMENT edges[] = {{0, 100, 7.0f, 0.0f, MP_CURVE_JUMP, 0}, {0, 200, NAN, 1.0f, MP_CURVE_JUMP, 0}};
    EXPECT_EQ(S_OK, parameters->AddEnvelope(2, 2, edges));
    EXPECT_EQ((std::vector<std::string>{"setParameter 0 0", "setParameter 1 1"}), spy.linesStartingWith("setParameter"));
    EXPECT_EQ((std::vector<std::string>{"setParameter 2 0", "setParameter 2 1"}), buffer(10, true, 0, 1000));
}

// Counted time is the frames counted so far at the stream's rate, not a sum
// of buffer lengths each rounded down: after an hour of 512-frame buffers at
// 44.1 kHz a point at 3600 s still comes in the buffer its time falls in.
TEST(AutomationOverAnHour, APointComesInTheBufferItsCountedTimeFallsIn) {
    ambrelink::PluginEntry entry = entryForPlugin("gain");
    MadeFilter filter(entry);
    ASSERT_TRUE(filter.made());
    useFormat(*filter, WAVE_FORMAT_IEEE_FLOAT, 2, 44100);
    filter->StartStreaming();
    IMediaParams* parameters = faceOf<IMediaParams>(filter, IID_IMediaParams);
    ASSERT_NE(nullptr, parameters);
    MP_ENVELOPE_SEGMENT point = {0, 3600LL * 10000000, 0.0f, 0.5f, MP_CURVE_JUMP, 0};
    ASSERT_EQ(S_OK, parameters->AddEnvelope(0, 1, &point));
    parameters->Release();
    ASSERT_NE(0.5f, filter->host->getParameter(0));

    // 3600 s is frame 158 760 000, in buffer 310 078 (its frames 158 759 936
    // to 158 760 447). Rounding each buffer's 116 099.77 units down to
    // 116 099 falls 24 ms behind by then, two buffers.
    constexpr int inTheBuffer = 310078;
    std::vector<uint8_t> bytes(512 * 8, 0);
    TimedSample sample(bytes, false, 0, 0);
    int applied = -1;
    for (int i = 0; i <= inTheBuffer + 4 && applied < 0; ++i) {
        ASSERT_EQ(S_OK, filter->Transform(&sample));
        if (filter->host->getParameter(0) == 0.5f) applied = i;
    }
    EXPECT_EQ(inTheBuffer, applied);
}

TEST(MediaParamsOnAnInstrument, AreNotAnswered) {
    ambrelink::PluginEntry entry = entryForPlugin("gain", true);
    MadeFilter filter(entry);
    ASSERT_TRUE(filter.made());
    void* face = nullptr;
    EXPECT_EQ(E_NOINTERFACE, filter.base->QueryInterface(IID_IMediaParams, &face));
    EXPECT_EQ(E_NOINTERFACE, filter.base->QueryInterface(IID_IMediaParamInfo, &face));
}

}  // namespace
