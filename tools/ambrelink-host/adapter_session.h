// One use of the adapter, in the order a DirectX host goes through it: the
// catalogue entry, the library, the class object, the filter, the
// connection between the host's own source and sink, the run, and the
// release of every reference, after which the library must agree to unload.
#pragma once

#include "dshow/streams.h"

#include <memory>
#include <string>
#include <vector>

#include "adapter_library.h"
#include "adapter_messages.h"
#include "catalogue_entry.h"
#include "com_ref.h"
#include "host_graph.h"
#include "sink_filter.h"
#include "source_filter.h"

namespace ambrelink_host {

class AdapterSession {
public:
    AdapterSession();
    ~AdapterSession();
    AdapterSession(const AdapterSession&) = delete;
    AdapterSession& operator=(const AdapterSession&) = delete;

    // Catalogues the plug-in (as a soft synth when `instrument`), loads the
    // library and creates the filter.
    bool open(const std::string& libraryPath, const std::string& pluginPath, std::string& error,
              bool instrument = false);
    // Creates the filter of a registered class with CoCreateInstance alone,
    // as a host does once a plug-in is registered: COM finds the library.
    bool openRegistered(const std::string& classId, std::string& error);
    IBaseFilter* filter() const { return adapterFilter.get(); }

    // Messages the adapter showed so far, also those it showed while the
    // filter was released by close.
    std::vector<AdapterMessage> adapterMessages() const;

    // Dispatches the messages waiting on this thread, as a host's window
    // thread does: the adapter's idle timer runs here.
    void pumpMessages();

    // Makes the source and sink for `type` and connects
    // source -> adapter "Input", adapter "Output" -> sink.
    bool connect(const CMediaType& type, long bufferBytes, SinkFilter::Consumer consumer, std::string& error);
    SourceFilter& source() { return *sourceFilter.get(); }
    SinkFilter& sink() { return *sinkFilter.get(); }

    // Pause, then Run, every filter, downstream first; Stop likewise.
    bool run(std::string& error);
    bool stop(std::string& error);

    // Disconnects and releases everything, then asks the library whether it
    // can unload and frees it (a filter made by COM: asks COM to free the
    // libraries nothing uses). False, with `error`, if objects are left.
    bool close(std::string& error);

private:
    bool forEachFilter(HRESULT (*step)(IBaseFilter*), const char* stepName, std::string& error);
    void releaseObjects();

    bool comStarted = false;
    PrivateCatalogue catalogue;
    AdapterLibrary library;
    std::unique_ptr<AdapterMessageWatch> messageWatch;
    std::vector<AdapterMessage> messagesBeforeClose;
    HostGraph graph;
    ComRef<IClassFactory> factory;
    ComRef<IBaseFilter> adapterFilter;
    ComRef<IPin> adapterInput;
    ComRef<IPin> adapterOutput;
    ComRef<SourceFilter> sourceFilter;
    ComRef<SinkFilter> sinkFilter;
    bool running = false;
};

}  // namespace ambrelink_host
