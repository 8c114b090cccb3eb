#include "test_graph.h"

#include <cstring>

namespace test_graph {

namespace {
// {7A1D3C2E-5B40-4F6A-9E21-0C6B8D4F1A01} and ...02: classes of the test filters.
const CLSID sourceClassId = {0x7A1D3C2E, 0x5B40, 0x4F6A, {0x9E, 0x21, 0x0C, 0x6B, 0x8D, 0x4F, 0x1A, 0x01}};
const CLSID sinkClassId = {0x7A1D3C2E, 0x5B40, 0x4F6A, {0x9E, 0x21, 0x0C, 0x6B, 0x8D, 0x4F, 0x1A, 0x02}};
}  // namespace

SampleProperties propertiesOf(IMediaSample* sample) {
    SampleProperties p;
    REFERENCE_TIME start = 0, stop = 0;
    HRESULT timed = sample->GetTime(&start, &stop);
    if (SUCCEEDED(timed)) {
        p.hasTime = true;
        p.hasStopTime = timed == S_OK;
        p.start = start;
        p.stop = timed == S_OK ? stop : 0;
    }
    LONGLONG mediaStart = 0, mediaStop = 0;
    if (sample->GetMediaTime(&mediaStart, &mediaStop) == S_OK) {
        p.hasMediaTime = true;
        p.mediaStart = mediaStart;
        p.mediaStop = mediaStop;
    }
    p.syncPoint = sample->IsSyncPoint() == S_OK;
    p.preroll = sample->IsPreroll() == S_OK;
    p.discontinuity = sample->IsDiscontinuity() == S_OK;
    return p;
}

CMediaType audioType(WORD formatTag, WORD channels, DWORD sampleRate, WORD bitsPerSample) {
    CMediaType type(&MEDIATYPE_Audio);
    type.SetSubtype(formatTag == WAVE_FORMAT_IEEE_FLOAT ? &MEDIASUBTYPE_IEEE_FLOAT : &MEDIASUBTYPE_PCM);
    type.SetFormatType(&FORMAT_WaveFormatEx);
    WAVEFORMATEX format = {};
    format.wFormatTag = formatTag;
    format.nChannels = channels;
    format.nSamplesPerSec = sampleRate;
    format.wBitsPerSample = bitsPerSample;
    format.nBlockAlign = static_cast<WORD>(channels * bitsPerSample / 8);
    format.nAvgBytesPerSec = sampleRate * format.nBlockAlign;
    type.SetFormat(reinterpret_cast<BYTE*>(&format), sizeof format);
    type.SetSampleSize(format.nBlockAlign ? format.nBlockAlign : 1);
    return type;
}

CMediaType extensibleAudioType(WORD subtypeTag, WORD channels, DWORD sampleRate, WORD bitsPerSample, WORD validBits,
                               DWORD channelMask) {
    CMediaType type = audioType(0xFFFE, channels, sampleRate, bitsPerSample);
    type.SetSubtype(subtypeTag == WAVE_FORMAT_IEEE_FLOAT ? &MEDIASUBTYPE_IEEE_FLOAT : &MEDIASUBTYPE_PCM);
    BYTE block[40] = {};
    std::memcpy(block, type.Format(), 18);
    const WORD extraBytes = 22;
    const WORD valid = validBits ? validBits : bitsPerSample;
    const GUID subtype = {subtypeTag, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    std::memcpy(block + 16, &extraBytes, 2);
    std::memcpy(block + 18, &valid, 2);
    std::memcpy(block + 20, &channelMask, 4);
    std::memcpy(block + 24, &subtype, 16);
    type.SetFormat(block, sizeof block);
    return type;
}

ULONG referenceCount(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

// ---- source ----

// The source's position in its stream, in media time only; its IUnknown is
// the output pin's. Requests arrive on any thread.
class TestSource::Seeking : public IMediaSeeking {
public:
    Seeking(IUnknown* owner, LONGLONG duration) : m_owner(owner), m_duration(duration), m_stop(duration) {}

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override { return m_owner->QueryInterface(iid, object); }
    STDMETHODIMP_(ULONG) AddRef() override { return m_owner->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return m_owner->Release(); }

    static constexpr DWORD capabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards |
                                          AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanGetCurrentPos |
                                          AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;

    STDMETHODIMP GetCapabilities(DWORD* wanted) override {
        if (!wanted) return E_POINTER;
        *wanted = capabilities;
        return S_OK;
    }
    STDMETHODIMP CheckCapabilities(DWORD* wanted) override {
        if (!wanted) return E_POINTER;
        const DWORD asked = *wanted;
        *wanted &= capabilities;
        return *wanted == asked ? S_OK : *wanted ? S_FALSE : E_FAIL;
    }
    STDMETHODIMP IsFormatSupported(const GUID* format) override {
        if (!format) return E_POINTER;
        return IsEqualGUID(*format, TIME_FORMAT_MEDIA_TIME) ? S_OK : S_FALSE;
    }
    STDMETHODIMP QueryPreferredFormat(GUID* format) override { return GetTimeFormat(format); }
    STDMETHODIMP GetTimeFormat(GUID* format) override {
        if (!format) return E_POINTER;
        *format = TIME_FORMAT_MEDIA_TIME;
        return S_OK;
    }
    STDMETHODIMP IsUsingTimeFormat(const GUID* format) override { return IsFormatSupported(format); }
    STDMETHODIMP SetTimeFormat(const GUID* format) override {
        return IsFormatSupported(format) == S_OK ? S_OK : E_INVALIDARG;
    }
    STDMETHODIMP GetDuration(LONGLONG* duration) override {
        if (!duration) return E_POINTER;
        *duration = m_duration;
        return S_OK;
    }
    STDMETHODIMP GetStopPosition(LONGLONG* stop) override {
        if (!stop) return E_POINTER;
        std::lock_guard<std::mutex> guard(m_lock);
        *stop = m_stop;
        return S_OK;
    }
    STDMETHODIMP GetCurrentPosition(LONGLONG* current) override {
        if (!current) return E_POINTER;
        std::lock_guard<std::mutex> guard(m_lock);
        *current = m_current;
        return S_OK;
    }
    STDMETHODIMP ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                   const GUID* sourceFormat) override {
        if (!target) return E_POINTER;
        const bool sameFormat = (!targetFormat || IsEqualGUID(*targetFormat, TIME_FORMAT_MEDIA_TIME)) &&
                                (!sourceFormat || IsEqualGUID(*sourceFormat, TIME_FORMAT_MEDIA_TIME));
        if (!sameFormat) return E_INVALIDARG;
        *target = source;
        return S_OK;
    }
    STDMETHODIMP SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_requests.push_back({current ? *current : -1, currentFlags, stop ? *stop : -1, stopFlags});
        if (current && (currentFlags & AM_SEEKING_PositioningBitsMask) == AM_SEEKING_AbsolutePositioning)
            m_current = *current;
        if (stop && (stopFlags & AM_SEEKING_PositioningBitsMask) == AM_SEEKING_AbsolutePositioning) m_stop = *stop;
        return S_OK;
    }
    STDMETHODIMP GetPositions(LONGLONG* current, LONGLONG* stop) override {
        std::lock_guard<std::mutex> guard(m_lock);
        if (current) *current = m_current;
        if (stop) *stop = m_stop;
        return S_OK;
    }
    STDMETHODIMP GetAvailable(LONGLONG* earliest, LONGLONG* latest) override {
        if (earliest) *earliest = 0;
        if (latest) *latest = m_duration;
        return S_OK;
    }
    STDMETHODIMP SetRate(double rate) override {
        if (rate == 0.0) return E_INVALIDARG;
        std::lock_guard<std::mutex> guard(m_lock);
        m_rate = rate;
        return S_OK;
    }
    STDMETHODIMP GetRate(double* rate) override {
        if (!rate) return E_POINTER;
        std::lock_guard<std::mutex> guard(m_lock);
        *rate = m_rate;
        return S_OK;
    }
    STDMETHODIMP GetPreroll(LONGLONG* preroll) override {
        if (!preroll) return E_POINTER;
        *preroll = 0;
        return S_OK;
    }

    std::vector<SeekRequest> requests() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_requests;
    }

private:
    IUnknown* m_owner;
    const LONGLONG m_duration;
    std::mutex m_lock;
    LONGLONG m_current = 0;
    LONGLONG m_stop;
    double m_rate = 1.0;
    std::vector<SeekRequest> m_requests;
};

class TestSource::OutputPin : public CBaseOutputPin {
public:
    OutputPin(TestSource* filter, const CMediaType& type, const SourceOptions& options, HRESULT* result)
        : CBaseOutputPin("test source output", filter, &filter->m_filterLock, result, OLESTR("Out")),
          m_type(type),
          m_options(options),
          m_seeking(GetOwner(), options.seekableDuration) {}

    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (object && IsEqualGUID(iid, IID_IMediaSeeking) && m_options.seekableDuration >= 0)
            return GetInterface(&m_seeking, object);
        return CBaseOutputPin::NonDelegatingQueryInterface(iid, object);
    }

    Seeking& seeking() { return m_seeking; }

    HRESULT CheckMediaType(const CMediaType* type) override {
        if (*type == m_type) return S_OK;
        for (const CMediaType& also : m_options.alsoAccepted)
            if (*type == also) return S_OK;
        return S_FALSE;
    }

    HRESULT GetMediaType(int position, CMediaType* type) override {
        if (position < 0) return E_INVALIDARG;
        if (position > 0) return VFW_S_NO_MORE_ITEMS;
        return type->Set(m_type);
    }

    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        ALLOCATOR_PROPERTIES wanted = *request;
        if (wanted.cBuffers < m_options.bufferCount) wanted.cBuffers = m_options.bufferCount;
        if (wanted.cbBuffer < m_options.bufferSize) wanted.cbBuffer = m_options.bufferSize;
        if (wanted.cbAlign <= 0) wanted.cbAlign = 1;
        ALLOCATOR_PROPERTIES actual = {};
        HRESULT hr = allocator->SetProperties(&wanted, &actual);
        if (FAILED(hr)) return hr;
        return actual.cbBuffer >= wanted.cbBuffer && actual.cBuffers >= wanted.cBuffers ? S_OK : E_FAIL;
    }

    // The options decide which allocators are tried and how they are
    // announced.
    HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) override {
        if (!m_options.readOnly && !m_options.ownAllocatorOnly) return CBaseOutputPin::DecideAllocator(pin, allocator);
        *allocator = nullptr;
        for (int attempt = m_options.ownAllocatorOnly ? 1 : 0; attempt < 2; ++attempt) {
            IMemAllocator* candidate = nullptr;
            HRESULT hr = attempt == 0 ? pin->GetAllocator(&candidate) : InitAllocator(&candidate);
            if (SUCCEEDED(hr)) {
                ALLOCATOR_PROPERTIES request = {};
                hr = DecideBufferSize(candidate, &request);
                if (SUCCEEDED(hr)) hr = pin->NotifyAllocator(candidate, m_options.readOnly ? TRUE : FALSE);
                if (SUCCEEDED(hr)) {
                    *allocator = candidate;
                    return S_OK;
                }
                candidate->Release();
            }
        }
        return VFW_E_NO_ALLOCATOR;
    }

private:
    CMediaType m_type;
    SourceOptions m_options;
    Seeking m_seeking;
};

TestSource::TestSource(const CMediaType& type, const SourceOptions& options)
    : CBaseFilter("test source", nullptr, &m_filterLock, sourceClassId), m_pin(nullptr) {
    HRESULT hr = S_OK;
    m_pin = new OutputPin(this, type, options, &hr);
}

TestSource::~TestSource() { delete m_pin; }

TestSource* TestSource::create(const CMediaType& type, const SourceOptions& options) {
    auto* source = new TestSource(type, options);
    source->AddRef();
    return source;
}

CBasePin* TestSource::GetPin(int index) { return index == 0 ? m_pin : nullptr; }

IPin* TestSource::outputPin() { return m_pin; }

IMemAllocator* TestSource::connectionAllocator() { return m_pin->PeekAllocator(); }

TestSource::Delivery TestSource::deliver(const void* bytes, LONG length, const SampleProperties& properties,
                                         const CMediaType* announcedType) {
    Delivery delivery;
    IMediaSample* sample = nullptr;
    delivery.result = m_pin->GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(delivery.result)) return delivery;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    if (length > sample->GetSize()) {
        sample->Release();
        delivery.result = VFW_E_BUFFER_OVERFLOW;
        return delivery;
    }
    std::memcpy(data, bytes, static_cast<size_t>(length));
    sample->SetActualDataLength(length);
    REFERENCE_TIME start = properties.start, stop = properties.stop;
    if (properties.hasTime)
        sample->SetTime(&start, properties.hasStopTime ? &stop : nullptr);
    else
        sample->SetTime(nullptr, nullptr);
    LONGLONG mediaStart = properties.mediaStart, mediaStop = properties.mediaStop;
    if (properties.hasMediaTime)
        sample->SetMediaTime(&mediaStart, &mediaStop);
    else
        sample->SetMediaTime(nullptr, nullptr);
    sample->SetSyncPoint(properties.syncPoint);
    sample->SetPreroll(properties.preroll);
    sample->SetDiscontinuity(properties.discontinuity);
    if (announcedType) sample->SetMediaType(const_cast<CMediaType*>(announcedType));

    delivery.sample = sample;
    delivery.result = m_pin->Deliver(sample);
    delivery.bytesAfter.assign(data, data + length);
    sample->Release();
    return delivery;
}

HRESULT TestSource::deliverEndOfStream() { return m_pin->DeliverEndOfStream(); }
HRESULT TestSource::deliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    return m_pin->DeliverNewSegment(start, stop, rate);
}
HRESULT TestSource::deliverBeginFlush() { return m_pin->DeliverBeginFlush(); }
HRESULT TestSource::deliverEndFlush() { return m_pin->DeliverEndFlush(); }

std::vector<SeekRequest> TestSource::seekRequests() { return m_pin->seeking().requests(); }

// ---- sink ----

namespace {

// A memory allocator that never gets its memory, so Commit fails.
class OutOfMemoryAllocator : public CMemAllocator {
public:
    OutOfMemoryAllocator(HRESULT* result) : CMemAllocator("out-of-memory allocator", nullptr, result) {}

protected:
    HRESULT Alloc() override { return E_OUTOFMEMORY; }
};

}  // namespace

class TestSink::InputPin : public CBaseInputPin {
public:
    InputPin(TestSink* filter, const SinkOptions& options, HRESULT* result)
        : CBaseInputPin("test sink input", filter, &filter->m_filterLock, result, OLESTR("In")),
          m_sink(filter),
          m_options(options),
          m_own(nullptr) {}

    ~InputPin() override {
        if (m_own) m_own->Release();
    }

    IMemAllocator* own() {
        CAutoLock lock(m_pLock);
        if (!m_own && m_options.ownAllocatorOutOfMemory) {
            HRESULT hr = S_OK;
            m_own = new OutOfMemoryAllocator(&hr);
            m_own->AddRef();
        } else if (!m_own) {
            CreateMemoryAllocator(&m_own);
        }
        return m_own;
    }

    HRESULT CheckMediaType(const CMediaType* type) override {
        if (IsEqualGUID(m_options.accepted.majortype, GUID_NULL)) return S_OK;
        return *type == m_options.accepted ? S_OK : S_FALSE;
    }

    HRESULT GetMediaType(int position, CMediaType* type) override {
        if (position < 0) return E_INVALIDARG;
        if (position >= static_cast<int>(m_options.proposals.size())) return VFW_S_NO_MORE_ITEMS;
        return type->Set(m_options.proposals[position]);
    }

    STDMETHODIMP GetAllocator(IMemAllocator** allocator) override {
        if (!m_options.insistOnOwnAllocator) return CBaseInputPin::GetAllocator(allocator);
        if (!allocator) return E_POINTER;
        *allocator = own();
        if (!*allocator) return E_OUTOFMEMORY;
        (*allocator)->AddRef();
        return S_OK;
    }

    STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override {
        if (m_options.insistOnOwnAllocator && allocator != own()) return E_FAIL;
        return CBaseInputPin::NotifyAllocator(allocator, readOnly);
    }

    STDMETHODIMP ReceiveCanBlock() override {
        return m_options.receiveNeverBlocks ? S_FALSE : CBaseInputPin::ReceiveCanBlock();
    }

    STDMETHODIMP Receive(IMediaSample* sample) override {
        HRESULT hr = CBaseInputPin::Receive(sample);
        if (hr != S_OK) return hr;
        if (!m_options.keepRecords) {
            std::lock_guard<std::mutex> guard(m_sink->m_recordsLock);
            ++m_sink->m_receivedCount;
            return S_OK;
        }
        ReceivedSample record;
        record.sample = sample;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        record.bytes.assign(data, data + sample->GetActualDataLength());
        record.properties = propertiesOf(sample);
        AM_MEDIA_TYPE* type = nullptr;
        if (sample->GetMediaType(&type) == S_OK) {
            record.typeChanged = true;
            DeleteMediaType(type);
        }
        std::lock_guard<std::mutex> guard(m_sink->m_recordsLock);
        ++m_sink->m_receivedCount;
        m_sink->m_received.push_back(std::move(record));
        return S_OK;
    }

    STDMETHODIMP EndOfStream() override {
        HRESULT hr = CheckStreaming();
        if (hr != S_OK) return hr;
        std::lock_guard<std::mutex> guard(m_sink->m_recordsLock);
        ++m_sink->m_endOfStreams;
        return S_OK;
    }

    STDMETHODIMP BeginFlush() override {
        {
            std::lock_guard<std::mutex> guard(m_sink->m_recordsLock);
            ++m_sink->m_beginFlushes;
        }
        return CBaseInputPin::BeginFlush();
    }

    STDMETHODIMP EndFlush() override {
        {
            std::lock_guard<std::mutex> guard(m_sink->m_recordsLock);
            ++m_sink->m_endFlushes;
        }
        return CBaseInputPin::EndFlush();
    }

    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override {
        {
            std::lock_guard<std::mutex> guard(m_sink->m_recordsLock);
            m_sink->m_segments.push_back({start, stop, rate});
        }
        return CBaseInputPin::NewSegment(start, stop, rate);
    }

private:
    TestSink* m_sink;
    SinkOptions m_options;
    IMemAllocator* m_own;
};

TestSink::TestSink(const SinkOptions& options)
    : CBaseFilter("test sink", nullptr, &m_filterLock, sinkClassId), m_pin(nullptr) {
    HRESULT hr = S_OK;
    m_pin = new InputPin(this, options, &hr);
    if (options.passesSeekingUpstream) m_position = new CPosPassThru("test sink position", GetOwner(), &hr, m_pin);
}

TestSink::~TestSink() {
    delete m_position;
    delete m_pin;
}

STDMETHODIMP TestSink::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (m_position && (IsEqualGUID(iid, IID_IMediaSeeking) || IsEqualGUID(iid, IID_IMediaPosition)))
        return m_position->NonDelegatingQueryInterface(iid, object);
    return CBaseFilter::NonDelegatingQueryInterface(iid, object);
}

TestSink* TestSink::create(const SinkOptions& options) {
    auto* sink = new TestSink(options);
    sink->AddRef();
    return sink;
}

CBasePin* TestSink::GetPin(int index) { return index == 0 ? m_pin : nullptr; }

IPin* TestSink::inputPin() { return m_pin; }

IMemAllocator* TestSink::connectionAllocator() { return m_pin->PeekAllocator(); }

IMemAllocator* TestSink::ownAllocator() { return m_pin->own(); }

std::vector<ReceivedSample> TestSink::received() {
    std::lock_guard<std::mutex> guard(m_recordsLock);
    return m_received;
}

int TestSink::receivedCount() {
    std::lock_guard<std::mutex> guard(m_recordsLock);
    return m_receivedCount;
}

int TestSink::endOfStreamCount() {
    std::lock_guard<std::mutex> guard(m_recordsLock);
    return m_endOfStreams;
}

int TestSink::beginFlushCount() {
    std::lock_guard<std::mutex> guard(m_recordsLock);
    return m_beginFlushes;
}

int TestSink::endFlushCount() {
    std::lock_guard<std::mutex> guard(m_recordsLock);
    return m_endFlushes;
}

std::vector<SegmentCall> TestSink::segments() {
    std::lock_guard<std::mutex> guard(m_recordsLock);
    return m_segments;
}

void TestSink::clearRecords() {
    std::lock_guard<std::mutex> guard(m_recordsLock);
    m_received.clear();
    m_receivedCount = 0;
    m_endOfStreams = m_beginFlushes = m_endFlushes = 0;
    m_segments.clear();
}

std::vector<BYTE> TestSink::allBytes() {
    std::lock_guard<std::mutex> guard(m_recordsLock);
    std::vector<BYTE> all;
    for (const auto& r : m_received) all.insert(all.end(), r.bytes.begin(), r.bytes.end());
    return all;
}

}  // namespace test_graph
