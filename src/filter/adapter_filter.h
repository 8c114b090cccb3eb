// AdapterFilter: the COM object a host creates for one catalogued plug-in.
// To the host it is an in-place audio transform filter with an input and an
// output pin and a few extra faces; inside it owns the VstHost that drives
// the plug-in, the work buffers of the audio path and the instrument path,
// whose event list is handed to the plug-in with every block.
#pragma once

#include "dshow/streams.h"

#include "catalog/plugin_entry.h"
#include "filter/automation.h"
#include "filter/filter_faces.h"
#include "filter/filter_setup_data.h"
#include "filter/media_param_faces.h"
#include "filter/panel_repaint_target.h"
#include "filter/stream_conversion.h"
#include "filter/stream_format.h"
#include "synth/external_midi_input.h"
#include "synth/instrument_owner.h"
#include "synth/instrument_path.h"
#include "synth/synth_faces.h"
#include "vsthost/host_owner.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ambrelink {

class VstHost;

// Frames each work buffer holds at least. Streaming start enlarges them to
// the connection's buffer size, so that each sample is one plug-in call.
inline constexpr int32_t workBufferFrames = 16384;

// Holds a filter's filterLock for one scope.
using FilterLockHold = ProcessingLockHold;

class AdapterFilter : public CTransInPlaceFilter, public VstHostOwner, public InstrumentOwner {
    // The saved state (saved_state.cpp): the IPersistStream face, whose
    // three operations hold filterLock for their whole run.
    class SavedStateFace final : public CPersistStream {
    public:
        SavedStateFace(AdapterFilter& filter, HRESULT* result)
            : CPersistStream(filter.GetOwner(), result), filter(filter) {}
        STDMETHODIMP GetClassID(CLSID* classId) override { return filter.GetClassID(classId); }
        // Refused with E_FAIL, before anything is written, when the plug-in
        // has crashed and no state is kept: the host keeps its own copy.
        STDMETHODIMP Save(LPSTREAM stream, BOOL clearDirty) override;

    protected:
        int SizeMax() override;
        HRESULT WriteToStream(IStream* stream) override;
        HRESULT ReadFromStream(IStream* stream) override;

    private:
        HRESULT writeKeptState(IStream* stream);
        HRESULT writeKept(IStream* stream);

        AdapterFilter& filter;
        // The filter data last saved or loaded, byte for byte. Once the
        // plug-in has crashed it cannot be asked for its state, and this is
        // what a save writes instead of an empty state over the user's
        // settings.
        std::vector<BYTE> keptState;
    };
    friend class SavedStateFace;

public:
    // The first member: made right after the base, with the outer object
    // and the result code, and destroyed just before the base.
    SavedStateFace savedState;

    // The filter's own steps never report failure through result; only the
    // base, or memory running out for the buffers, sets it.
    AdapterFilter(const char* name, LPUNKNOWN outer, const CLSID* clsidPlug, const CLSID* clsidProps,
                  HRESULT* result, const char* fullPath, const PluginEntry* pluginEntry);
    ~AdapterFilter() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // IPersist on the filter face: the entry's filter class.
    STDMETHODIMP GetClassID(CLSID* classId) override;
    LPAMOVIESETUP_FILTER GetSetupData() override;

    // Media types (format_negotiation.cpp).
    HRESULT CheckInputType(const CMediaType* type) override;
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* type) override;

    // The audio path (processing.cpp).
    HRESULT Transform(IMediaSample* sample) override;
    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;
    // A seek: the schedule of parameter changes is replayed from its start,
    // and counted time starts again.
    HRESULT EndFlush() override;

    // What the VstHost sees of its owner.
    const PluginEntry& catalogEntry() const override { return *entry; }
    void markStateChanged() override { savedState.SetDirty(TRUE); }
    void repaintPagePanel() override { invalidatePanel(true); }
    void repaintPagePanelWithoutErase() override { invalidatePanel(false); }

    // What the soft-synth faces see of their owner.
    IUnknown* outerUnknown() override { return GetOwner(); }
    CRITICAL_SECTION& processingLock() override { return filterLock; }
    VstHost* vstHost() override { return host; }
    const char* pluginLibraryPath() const override { return libraryPath; }

    // Borrowed from the catalogue entry, which outlives the filter.
    const CLSID* const filterClassId;
    const CLSID* const pageClassId;
    const char* libraryPath = nullptr;
    const PluginEntry* entry = nullptr;
    // What GetSetupData gives IAMovieSetup: this filter's class and name.
    FilterSetupRecord setupRecord;

    // The page bound through IAdapterPageLink; not reference-counted.
    // Changed and read for repainting under pageLock, since the repaint
    // after a program change can come from the streaming thread while the
    // page goes away on the window thread.
    PanelRepaintTarget* volatile attachedPage = nullptr;
    CRITICAL_SECTION pageLock;

    // Owned; null for a filter made during self-registration.
    VstHost* host = nullptr;

    // The remote control from a MIDI input device: the entry's device (by
    // "defMidiPortName" when present, else "defMidiPort") and "defMidiChan"
    // to start with.
    ExternalMidiInput midiInput;

    // The wave format last set on either pin, whole (its first 40 bytes:
    // an extensible format's channel mask, valid bits and subtype too), and
    // what the audio path reads of it; a plain 16-bit mono stream until a
    // type is set.
    StoredWaveFormat waveFormat = {};
    StreamFormat streamFormat;

    // Between the soft-synth host and the plug-in: the translator, the
    // transport's state, the held notes and the event list handed to the
    // plug-in with every buffer (an effect's stays empty).
    InstrumentPath instrument{waveFormat};
    // The conversions the stream's frames take, for its format and the
    // plug-in's channels (set with each type, under filterLock).
    StreamConversion conversion;

    // The plug-in's channels 0 to 7, workBufferCapacity floats each (or half
    // as many doubles, in the same memory); the same list serves as its
    // inputs and its outputs. leftBuffer and rightBuffer are the first two.
    float* channelList[maxStreamChannels] = {};
    double* doubleChannelList[maxStreamChannels] = {};
    float* leftBuffer = nullptr;
    float* rightBuffer = nullptr;
    int32_t workBufferCapacity = workBufferFrames;

    // Scheduled parameter changes, ordered by time, with the next one due
    // (automation.h); and the stream time counted in the current run, for
    // samples that carry no media time.
    AutomationSchedule automationList;
    CountedStreamTime countedTime;

    // Envelope edits of IMediaParams, under filterLock; an index may be
    // DWORD_ALLPARAMS, every parameter.
    HRESULT addAutomation(DWORD index, DWORD count, const MP_ENVELOPE_SEGMENT* segments);
    HRESULT flushAutomation(DWORD index, REFERENCE_TIME start, REFERENCE_TIME end);
    // The plug-in's parameter count as the media-parameter faces see it.
    DWORD mediaParameterCount() const;

    // Serialises the processing call with streaming start and stop and the
    // other Parts' edits; the base's own locks are separate.
    CRITICAL_SECTION filterLock;

    // The saved state has changed since it was last saved with the dirty
    // flag cleared.
    bool isStateDirty() const { return savedState.dirtyFlag() != FALSE; }

private:
    // The small faces: each forwards its IUnknown to the object's owner.
    class PageLinkFace final : public IAdapterPageLink {
    public:
        explicit PageLinkFace(AdapterFilter& filter) : filter(filter) {}
        STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
        STDMETHODIMP_(ULONG) AddRef() override;
        STDMETHODIMP_(ULONG) Release() override;
        STDMETHODIMP AttachPage(PanelRepaintTarget* page, AdapterFilter** filterOut) override;

    private:
        AdapterFilter& filter;
    };

    class PropertyPagesFace final : public ISpecifyPropertyPages {
    public:
        explicit PropertyPagesFace(AdapterFilter& filter) : filter(filter) {}
        STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
        STDMETHODIMP_(ULONG) AddRef() override;
        STDMETHODIMP_(ULONG) Release() override;
        STDMETHODIMP GetPages(CAUUID* pages) override;

    private:
        AdapterFilter& filter;
    };

    class EffectAuxAFace final : public IEffectAuxA {
    public:
        explicit EffectAuxAFace(AdapterFilter& filter) : filter(filter) {}
        STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
        STDMETHODIMP_(ULONG) AddRef() override;
        STDMETHODIMP_(ULONG) Release() override;
        STDMETHODIMP AuxMethod(DWORD value) override;

    private:
        AdapterFilter& filter;
    };

    class EffectAuxBFace final : public IEffectAuxB {
    public:
        explicit EffectAuxBFace(AdapterFilter& filter) : filter(filter) {}
        STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
        STDMETHODIMP_(ULONG) AddRef() override;
        STDMETHODIMP_(ULONG) Release() override;
        STDMETHODIMP AuxFirst(DWORD a, DWORD b, DWORD c, DWORD d) override;
        STDMETHODIMP AuxSecond(DWORD a, DWORD b, DWORD c, DWORD d) override;

    private:
        AdapterFilter& filter;
    };

    // Enlarges the work buffers to hold the largest sample the connection's
    // allocators hand out, in the current format. Runs when streaming
    // starts, so the streaming thread never allocates for them.
    void sizeWorkBuffers();

    // Splits the frames into the work buffers, runs the plug-in over them
    // and merges the result back: in one call when they fit, as they do
    // when the samples keep to the allocator's size, else in equal pieces.
    // The MIDI block runs before each piece.
    void transformInPieces(BYTE* data, LONG frames);
    // Chooses the conversions for streamFormat and the plug-in's channels.
    void configureConversion();
    // Points the channel lists at the work buffers.
    void listWorkBuffers(float* const* buffers);

    // Invalidates the bound page's panel, with or without its background.
    void invalidatePanel(bool erase);
    // Before the plug-in is switched off: the notes it still holds are ended
    // in silent buffers of their own, since no buffer follows.
    void playRelease();
    // What a crashed plug-in's filter delivers in these frames.
    void leaveAsSwitchedOff(BYTE* frames, size_t bytes);


    PageLinkFace pageLinkFace{*this};
    PropertyPagesFace propertyPagesFace{*this};
    EffectAuxAFace effectAuxAFace{*this};
    EffectAuxBFace effectAuxBFace{*this};
    MediaParamInfoFace mediaParamInfoFace{*this};
    MediaParamsFace mediaParamsFace{*this};
    SynthDriverFace synthDriverFace{instrument, *this};
    SynthControlFace synthControlFace{instrument, *this};

    // Applies the scheduled changes due before the end of this buffer of
    // `frames` frames; called by Transform under filterLock.
    void runAutomationStep(LONG frames, IMediaSample* sample);
};

}  // namespace ambrelink
