#include "adapter_session.h"

#include <objbase.h>

#include "com_text.h"

namespace ambrelink_host {
namespace {

std::string fileStem(const std::string& path) {
    size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.find('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

bool findPin(IBaseFilter* filter, LPCWSTR name, ComRef<IPin>& pin, const char* label, std::string& error) {
    HRESULT hr = filter->FindPin(name, pin.out());
    if (FAILED(hr) || !pin) {
        error = std::string("the filter has no pin \"") + label + "\" (" + resultText(hr) + ")";
        return false;
    }
    return true;
}

std::vector<WCHAR> wideText(const std::string& text) {
    int count = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::vector<WCHAR> wide(static_cast<size_t>(count > 0 ? count : 1), 0);
    if (count > 0) MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), count);
    return wide;
}

// The description a class was registered with ("VST Plate Reverb"), or the
// identifier when it has none.
std::string registeredName(const std::string& classId) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, ("CLSID\\" + classId).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return classId;
    char name[256] = {};
    DWORD bytes = sizeof name - 1;
    LSTATUS status = RegQueryValueExA(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(name), &bytes);
    RegCloseKey(key);
    return status == ERROR_SUCCESS && name[0] ? std::string(name) : classId;
}

}  // namespace

AdapterSession::AdapterSession() {
    comStarted = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
}

AdapterSession::~AdapterSession() {
    std::string ignored;
    close(ignored);
    if (comStarted) CoUninitialize();
}

bool AdapterSession::open(const std::string& libraryPath, const std::string& pluginPath, std::string& error,
                          bool instrument) {
    CatalogueEntry entry;
    entry.instrument = instrument;
    entry.fullPath = absolutePath(pluginPath);
    entry.fullName = fileStem(pluginPath);
    if (entry.fullPath.size() >= MAX_PATH) {
        error = "the plug-in path is longer than " + std::to_string(MAX_PATH - 1) + " characters";
        return false;
    }
    if (!fileExists(libraryPath)) {
        error = "adapter library not found: " + libraryPath + " (give it with --library)";
        return false;
    }
    // The adapter reads the catalogue when it is loaded: write it first.
    if (!catalogue.add(entry, error)) return false;
    messageWatch = std::make_unique<AdapterMessageWatch>();
    if (!catalogue.loadAdapter(library, libraryPath, error)) return false;

    HRESULT hr = library.getClassObject(entry.clsidPlug, IID_IClassFactory, factory.outVoid());
    if (FAILED(hr) || !factory) {
        error = "the adapter gave no class object for the catalogued plug-in (" + resultText(hr) + ")";
        return false;
    }
    hr = factory->CreateInstance(nullptr, IID_IBaseFilter, adapterFilter.outVoid());
    if (FAILED(hr) || !adapterFilter) {
        error = "the adapter could not create the filter (" + resultText(hr) + ")";
        return false;
    }
    // Join the host's graph under the plug-in's name, as a host names the
    // filters it adds.
    hr = graph.AddFilter(adapterFilter.get(), wideText(entry.fullName).data());
    if (FAILED(hr)) {
        error = "the filter would not join the host's graph (" + resultText(hr) + ")";
        return false;
    }
    return findPin(adapterFilter.get(), HOST_WIDE("Input"), adapterInput, "Input", error) &&
           findPin(adapterFilter.get(), HOST_WIDE("Output"), adapterOutput, "Output", error);
}

bool AdapterSession::openRegistered(const std::string& classId, std::string& error) {
    CLSID clsid{};
    std::vector<WCHAR> wide = wideText(classId);
    if (FAILED(CLSIDFromString(wide.data(), &clsid))) {
        error = "not a class identifier: " + classId;
        return false;
    }
    messageWatch = std::make_unique<AdapterMessageWatch>();
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, adapterFilter.outVoid());
    if (hr == REGDB_E_CLASSNOTREG) {
#ifdef _WIN32
        error = "the class " + classId + " is not registered (see 'ambrelink-catalog list')";
#else
        error = "the class " + classId + " is not registered (see 'ambrelink-catalog list'; here the registry "
                "is the file that the environment variable AMBRELINK_REGISTRY names)";
#endif
        return false;
    }
    if (FAILED(hr) || !adapterFilter) {
        error = "CoCreateInstance could not make the filter " + classId + " (" + resultText(hr) + ")";
        return false;
    }
    // Join the host's graph under the name the class was registered with.
    hr = graph.AddFilter(adapterFilter.get(), wideText(registeredName(classId)).data());
    if (FAILED(hr)) {
        error = "the filter would not join the host's graph (" + resultText(hr) + ")";
        return false;
    }
    return findPin(adapterFilter.get(), HOST_WIDE("Input"), adapterInput, "Input", error) &&
           findPin(adapterFilter.get(), HOST_WIDE("Output"), adapterOutput, "Output", error);
}

std::vector<AdapterMessage> AdapterSession::adapterMessages() const {
    return messageWatch ? messageWatch->messages() : messagesBeforeClose;
}

void AdapterSession::pumpMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

bool AdapterSession::connect(const CMediaType& type, long bufferBytes, SinkFilter::Consumer consumer,
                             std::string& error) {
    HRESULT hr = S_OK;
    SourceFilter* source = new SourceFilter(type, bufferBytes, &hr);
    source->AddRef();
    sourceFilter.adopt(source);
    SinkFilter* sink = new SinkFilter(type, std::move(consumer), &hr);
    sink->AddRef();
    sinkFilter.adopt(sink);
    if (FAILED(hr)) {
        error = "cannot make the host's source and sink (" + resultText(hr) + ")";
        return false;
    }
    if (FAILED(hr = graph.AddFilter(source, HOST_WIDE("Host source"))) ||
        FAILED(hr = graph.AddFilter(sink, HOST_WIDE("Host sink")))) {
        error = "a filter would not join the host's graph (" + resultText(hr) + ")";
        return false;
    }
    // Through the graph, which makes the reconnections the adapter asks for
    // once each connection has returned.
    hr = graph.ConnectDirect(&source->output(), adapterInput.get(), &type);
    if (FAILED(hr)) {
        error = "the adapter's input pin refused the connection (" + resultText(hr) + ")";
        return false;
    }
    hr = graph.ConnectDirect(adapterOutput.get(), &sink->input(), &type);
    if (FAILED(hr)) {
        error = "the adapter's output pin could not connect to the host's sink (" + resultText(hr) + ")";
        return false;
    }
    return true;
}

bool AdapterSession::forEachFilter(HRESULT (*step)(IBaseFilter*), const char* stepName, std::string& error) {
    IBaseFilter* downstreamFirst[] = {sinkFilter.get(), adapterFilter.get(), sourceFilter.get()};
    const char* names[] = {"sink", "adapter", "source"};
    for (int i = 0; i < 3; ++i) {
        HRESULT hr = step(downstreamFirst[i]);
        if (FAILED(hr)) {
            error = std::string(stepName) + " failed on the " + names[i] + " filter (" + resultText(hr) + ")";
            return false;
        }
    }
    return true;
}

bool AdapterSession::run(std::string& error) {
    running = true;
    return forEachFilter([](IBaseFilter* f) { return f->Pause(); }, "Pause", error) &&
           forEachFilter([](IBaseFilter* f) { return f->Run(0); }, "Run", error);
}

bool AdapterSession::stop(std::string& error) {
    if (!running) return true;
    running = false;
    return forEachFilter([](IBaseFilter* f) { return f->Stop(); }, "Stop", error);
}

void AdapterSession::releaseObjects() {
    std::string ignored;
    stop(ignored);
    // Connected pins hold references to each other: break the connections
    // first, then let each filter leave the graph and drop our references.
    if (sourceFilter) sourceFilter->output().Disconnect();
    if (adapterInput) adapterInput->Disconnect();
    if (adapterOutput) adapterOutput->Disconnect();
    if (sinkFilter) sinkFilter->input().Disconnect();
    graph.removeAll();
    adapterInput.reset();
    adapterOutput.reset();
    sourceFilter.reset();
    sinkFilter.reset();
    adapterFilter.reset();
    factory.reset();
}

bool AdapterSession::close(std::string& error) {
    releaseObjects();
    bool clean = true;
    if (library.loaded()) {
        HRESULT canUnload = library.canUnloadNow();
        if (canUnload != S_OK) {
            error = "the adapter still holds live objects after every reference was released (DllCanUnloadNow: " +
                    resultText(canUnload) + ")";
            clean = false;
        }
        library.unload();
    } else {
        CoFreeUnusedLibraries();
    }
    if (messageWatch) messagesBeforeClose = messageWatch->messages();
    messageWatch.reset();
    catalogue.remove();
    return clean;
}

}  // namespace ambrelink_host
