/*
 * Links a source, the filter and a sink, then pushes buffers through them. Construction only
 * creates the parts; connect() must succeed before run(), and push() needs a running chain. The
 * destructor stops and disconnects everything itself.
 */
#include "stream_chain.h"

namespace filter_testing {

StreamChain::StreamChain(const ambrelink::PluginEntry& entry, const CMediaType& type, LONG bufferBytes)
    : filter(entry) {
    test_graph::SourceOptions sourceOptions;
    sourceOptions.bufferSize = bufferBytes;
    source = test_graph::TestSource::create(type, sourceOptions);
    sink = test_graph::TestSink::create();
    if (filter.made()) {
        // CBaseFilter::GetPin adds no reference, so these pins are borrowed and never released
        // here. Without a filter they stay null and connect() returns E_UNEXPECTED.
        filterIn = filter->GetPin(0);
        filterOut = filter->GetPin(1);
    }
}

StreamChain::~StreamChain() {
    // Base-class pins refuse to disconnect while their filter is not stopped.
    stop();
    for (IPin* pin : {source->outputPin(), filterIn, filterOut, sink->inputPin()})
        if (pin) pin->Disconnect();
    source->Release();
    sink->Release();
}

HRESULT StreamChain::connect() {
    if (!filterIn || !filterOut) return E_UNEXPECTED;
    HRESULT result = source->outputPin()->Connect(filterIn, nullptr);
    if (FAILED(result)) return result;
    return filterOut->Connect(sink->inputPin(), nullptr);
}

void StreamChain::run() {
    EXPECT_EQ(S_OK, sink->Run(0));
    EXPECT_EQ(S_OK, filter.base->Run(0));
    EXPECT_EQ(S_OK, source->Run(0));
}

void StreamChain::stop() {
    source->Stop();
    filter.base->Stop();
    sink->Stop();
}

std::vector<BYTE> StreamChain::push(const std::vector<uint8_t>& bytes) {
    // Drops earlier buffers' records, so allBytes() below covers this delivery alone.
    sink->clearRecords();
    test_graph::TestSource::Delivery delivery = source->deliver(bytes.data(), static_cast<LONG>(bytes.size()));
    EXPECT_EQ(S_OK, delivery.result);
    return sink->allBytes();
}

}  // namespace filter_testing
