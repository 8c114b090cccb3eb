// The filter object's life: construction, the interface lookup with its
// instrument/effect gate, and destruction.
#include "filter/adapter_filter.h"

#include "catalog/library_state.h"
#include "catalog/midi_defaults.h"
#include "vsthost/vst_host.h"

#include <new>

namespace ambrelink {

AdapterFilter::AdapterFilter(const char* name, LPUNKNOWN outer, const CLSID* clsidPlug, const CLSID* clsidProps,
                             HRESULT* result, const char* fullPath, const PluginEntry* pluginEntry)
    : CTransInPlaceFilter(name, outer, *clsidPlug, result),
      savedState(*this, result),
      filterClassId(clsidPlug),
      pageClassId(clsidProps),
      setupRecord(*pluginEntry) {
    objectCreated();
    // First: loading the plug-in below already repaints the (absent) page panel.
    InitializeCriticalSection(&pageLock);
    libraryPath = fullPath;
    attachedPage = nullptr;
    entry = pluginEntry;

    bool outOfMemory = false;
    if (!registering) {
        host = new (std::nothrow) VstHost(*this);
        if (host)
            host->load(libraryPath);  // a plug-in that fails to load leaves a pass-through filter
        else
            outOfMemory = true;
    }

    // The instrument path starts without the host's clock.
    if (!instrument.ready()) outOfMemory = true;

    float* buffers[maxStreamChannels] = {};
    for (float*& buffer : buffers) {
        buffer = new (std::nothrow) float[workBufferFrames]();
        if (!buffer) outOfMemory = true;
    }
    listWorkBuffers(buffers);
    configureConversion();

    // The device of the stored name, wherever it is numbered now.
    midiInput.configure(host, registering ? entry->defMidiPort : chosenMidiPort(*entry), entry->defMidiChan);
    if (!registering && midiInput.port() >= 0) midiInput.openPort();

    markStateChanged();
    InitializeCriticalSection(&filterLock);

    // A filter without its buffers could not process; the factory destroys it.
    if (outOfMemory && result && SUCCEEDED(*result)) *result = E_OUTOFMEMORY;
}

AdapterFilter::~AdapterFilter() {
    // First, so that no MIDI input callback reaches a filter being destroyed.
    midiInput.closePort();
    if (host) {
        // Destroying the host stops its idle timer first (waiting for a tick
        // running on the thread that made it, when that is another thread)
        // and only then unloads the plug-in: a tick is never left inside a
        // plug-in that is being closed.
        delete host;
        host = nullptr;
    }
    // A host that never disconnected its clock gets its reference back
    // when the instrument path goes, with the filter.
    for (float* buffer : channelList) delete[] buffer;
    DeleteCriticalSection(&filterLock);
    DeleteCriticalSection(&pageLock);
    objectDestroyed();
}

void AdapterFilter::invalidatePanel(bool erase) {
    EnterCriticalSection(&pageLock);
    if (attachedPage) attachedPage->repaintPanel(erase);
    LeaveCriticalSection(&pageLock);
}

STDMETHODIMP AdapterFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;

    enum class Gate { always, instrumentOnly, effectOnly };
    struct Face {
        const GUID& iid;
        Gate gate;
        IUnknown* face;  // null: a face this build does not offer yet
    };
    const Face faces[] = {
        {IID_IAdapterPageLink, Gate::always, &pageLinkFace},
        {platform_ids::specifyPropertyPages, Gate::always, &propertyPagesFace},
        {platform_ids::persistStream, Gate::always, &savedState},
        {IID_ISynthDriver, Gate::instrumentOnly, &synthDriverFace},
        {IID_ISynthControl, Gate::instrumentOnly, &synthControlFace},
        {platform_ids::mediaParams, Gate::effectOnly, &mediaParamsFace},
        {platform_ids::mediaParamInfo, Gate::effectOnly, &mediaParamInfoFace},
        {IID_IEffectAuxA, Gate::effectOnly, &effectAuxAFace},
        {IID_IEffectAuxB, Gate::effectOnly, &effectAuxBFace},
    };

    const bool instrument = entry->registerAsSynth != 0;
    for (const Face& candidate : faces) {
        if (!IsEqualGUID(iid, candidate.iid)) continue;
        // A face of the other kind is refused here, not passed to the base.
        const bool refused = (candidate.gate == Gate::instrumentOnly && !instrument) ||
                             (candidate.gate == Gate::effectOnly && instrument);
        if (refused || !candidate.face) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        return GetInterface(candidate.face, object);
    }
    return CTransInPlaceFilter::NonDelegatingQueryInterface(iid, object);
}

STDMETHODIMP AdapterFilter::GetClassID(CLSID* classId) {
    if (!classId) return E_POINTER;
    *classId = *filterClassId;
    return S_OK;
}

LPAMOVIESETUP_FILTER AdapterFilter::GetSetupData() { return setupRecord.record(); }

}  // namespace ambrelink
