// A small test source and test sink built on our DirectShow base classes,
// for suites that need to push samples through a filter and look at what
// comes out. Both are ordinary COM filters: connect them with IPin::Connect
// (or a real filter graph), run them, stream, stop, disconnect, release.
//
// Streaming happens on the caller's thread: TestSource::deliver fills one
// buffer from the connection's allocator and hands it downstream, and
// TestSink records every call that reaches its input pin.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "dshow/streams.h"

namespace test_graph {

// Times, media times and flags of a sample.
struct SampleProperties {
    bool hasTime = false;
    bool hasStopTime = true;  // with hasTime: false sets a start time only
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    bool hasMediaTime = false;
    LONGLONG mediaStart = 0;
    LONGLONG mediaStop = 0;
    bool syncPoint = false;
    bool preroll = false;
    bool discontinuity = false;

    bool operator==(const SampleProperties&) const = default;
};

// Reads what a sample carries.
SampleProperties propertiesOf(IMediaSample* sample);

// An audio type with a complete wave format in its format block: subtype
// IEEE float for tag 3, PCM for any other tag (so a test can offer formats
// the filter must refuse), and a sample size of one block (at least 1).
CMediaType audioType(WORD formatTag, WORD channels, DWORD sampleRate, WORD bitsPerSample);
// The same as a WAVEFORMATEXTENSIBLE (tag 0xFFFE, 22 extra bytes) whose
// subtype is the wave format tag `subtypeTag` in the standard GUID form
// {0000xxxx-0000-0010-8000-00AA00389B71}; validBits 0 means bitsPerSample.
CMediaType extensibleAudioType(WORD subtypeTag, WORD channels, DWORD sampleRate, WORD bitsPerSample, WORD validBits = 0,
                               DWORD channelMask = 0);

// How the source behaves on its connection.
struct SourceOptions {
    LONG bufferSize = 4096;
    LONG bufferCount = 2;
    // Announce the allocator's samples as read-only to the downstream pin.
    bool readOnly = false;
    // Use an allocator of our own, never the downstream pin's.
    bool ownAllocatorOnly = false;
    // Types the source accepts besides the one it offers.
    std::vector<CMediaType> alsoAccepted;
    // Not negative: the output pin answers IMediaSeeking, in media time, for
    // a stream of this duration.
    LONGLONG seekableDuration = -1;
};

// One IMediaSeeking::SetPositions call the source received.
struct SeekRequest {
    LONGLONG current;  // -1 when no pointer came
    DWORD currentFlags;
    LONGLONG stop;
    DWORD stopFlags;
};

class TestSource : public CBaseFilter {
public:
    // The source offers exactly the given type. The object comes with one
    // reference, which the caller releases.
    static TestSource* create(const CMediaType& type, const SourceOptions& options = {});

    IPin* outputPin();
    // The allocator the connection settled on (no reference), or null.
    IMemAllocator* connectionAllocator();

    // One buffer with these bytes and properties, handed downstream.
    struct Delivery {
        HRESULT result = E_FAIL;
        IMediaSample* sample = nullptr;  // identity only; not referenced
        std::vector<BYTE> bytesAfter;    // the buffer's bytes once Receive returned
    };
    // A sample that announces a new media type carries announcedType.
    Delivery deliver(const void* bytes, LONG length, const SampleProperties& properties = {},
                     const CMediaType* announcedType = nullptr);
    HRESULT deliverEndOfStream();
    HRESULT deliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);
    HRESULT deliverBeginFlush();
    HRESULT deliverEndFlush();

    // The positioning requests that reached the output pin's IMediaSeeking.
    std::vector<SeekRequest> seekRequests();

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override;

private:
    class Seeking;
    class OutputPin;
    TestSource(const CMediaType& type, const SourceOptions& options);
    ~TestSource() override;

    CCritSec m_filterLock;
    OutputPin* m_pin;
};

// One sample as the sink saw it.
struct ReceivedSample {
    IMediaSample* sample = nullptr;  // identity only
    std::vector<BYTE> bytes;
    SampleProperties properties;
    bool typeChanged = false;
};

struct SegmentCall {
    REFERENCE_TIME start;
    REFERENCE_TIME stop;
    double rate;
};

struct SinkOptions {
    // The type the sink accepts; GUID_NULL major type accepts any type.
    CMediaType accepted;
    // The types it proposes when asked (none by default).
    std::vector<CMediaType> proposals;
    // Refuse any allocator but the sink's own.
    bool insistOnOwnAllocator = false;
    // The sink's own allocator cannot get its memory: it never commits.
    bool ownAllocatorOutOfMemory = false;
    // Keep a copy of every sample; without it the sink only counts them
    // (and allocates nothing while streaming).
    bool keepRecords = true;
    // Answer ReceiveCanBlock with S_FALSE: the sink's Receive never blocks.
    bool receiveNeverBlocks = false;
    // Answer IMediaSeeking and IMediaPosition on the filter, passed to the
    // filter upstream, as a renderer does for its graph.
    bool passesSeekingUpstream = false;
};

class TestSink : public CBaseFilter {
public:
    static TestSink* create(const SinkOptions& options = {});

    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override;

    IPin* inputPin();
    // The allocator the connection settled on (no reference), or null.
    IMemAllocator* connectionAllocator();
    // The sink's own allocator (made on first request), no reference.
    IMemAllocator* ownAllocator();

    // Records, read under the sink's own lock.
    std::vector<ReceivedSample> received();
    // Samples received, recorded or not.
    int receivedCount();
    int endOfStreamCount();
    int beginFlushCount();
    int endFlushCount();
    std::vector<SegmentCall> segments();
    void clearRecords();
    // All received bytes, in order.
    std::vector<BYTE> allBytes();

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override;

private:
    class InputPin;
    friend class InputPin;
    explicit TestSink(const SinkOptions& options);
    ~TestSink() override;

    CCritSec m_filterLock;
    InputPin* m_pin;
    CPosPassThru* m_position = nullptr;  // with passesSeekingUpstream
    std::mutex m_recordsLock;
    std::vector<ReceivedSample> m_received;
    int m_receivedCount = 0;
    int m_endOfStreams = 0;
    int m_beginFlushes = 0;
    int m_endFlushes = 0;
    std::vector<SegmentCall> m_segments;
};

// The filter's reference count now, read by an AddRef and Release pair.
ULONG referenceCount(IUnknown* object);

}  // namespace test_graph
