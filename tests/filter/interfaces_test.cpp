// The filter object's identity: which faces it answers for effects and for
// instruments, its class and page identifiers, the page link, the setup
// data, a filter made during self-registration, and creation through the
// factory's path with every reference returned.
#include "filter_fixture.h"

#include "catalog/library_state.h"
#include "dshow/wide_text.h"
#include "filter/create_filter.h"
#include "filter/filter_setup_data.h"
#include "vsthost/vst_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace filter_testing;
using ambrelink::AdapterFilter;
using ambrelink::liveObjectCount;

namespace ids = ambrelink::platform_ids;

LONG liveObjects() { return InterlockedCompareExchange(&liveObjectCount, 0, 0); }

struct FaceCase {
    const char* name;
    const GUID& iid;
    bool answeredForEffect;
    bool answeredForInstrument;
};

const FaceCase faceCases[] = {
    {"IAdapterPageLink", ambrelink::IID_IAdapterPageLink, true, true},
    {"ISpecifyPropertyPages", ids::specifyPropertyPages, true, true},
    {"IPersistStream", ids::persistStream, true, true},
    {"ISynthDriver", ambrelink::IID_ISynthDriver, false, true},
    {"ISynthControl", ambrelink::IID_ISynthControl, false, true},
    {"IMediaParams", ids::mediaParams, true, false},
    {"IMediaParamInfo", ids::mediaParamInfo, true, false},
    {"IEffectAuxA", ambrelink::IID_IEffectAuxA, true, false},
    {"IEffectAuxB", ambrelink::IID_IEffectAuxB, true, false},
    {"IBaseFilter", IID_IBaseFilter, true, true},
    {"IMediaFilter", IID_IMediaFilter, true, true},
    {"IPersist", IID_IPersist, true, true},
    {"IAMovieSetup", IID_IAMovieSetup, true, true},
    {"IUnknown", IID_IUnknown, true, true},
    {"IPin (not a filter face)", IID_IPin, false, false},
};

TEST(FilterFaces, EachKindAnswersItsOwnFacesAndRefusesTheOthers) {
    for (bool instrument : {false, true}) {
        ambrelink::PluginEntry entry = entryForPlugin("passthrough", instrument);
        MadeFilter filter(entry);
        ASSERT_TRUE(filter.made());
        for (const FaceCase& face : faceCases) {
            SCOPED_TRACE(std::string(face.name) + (instrument ? " on an instrument" : " on an effect"));
            void* object = reinterpret_cast<void*>(1);
            HRESULT result = filter.base->QueryInterface(face.iid, &object);
            if (instrument ? face.answeredForInstrument : face.answeredForEffect) {
                ASSERT_EQ(S_OK, result);
                ASSERT_NE(nullptr, object);
                // Every face leads back to the same object.
                IUnknown* unknown = nullptr;
                ASSERT_EQ(S_OK, static_cast<IUnknown*>(object)->QueryInterface(IID_IUnknown,
                                                                             reinterpret_cast<void**>(&unknown)));
                IUnknown* filterUnknown = nullptr;
                filter.base->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&filterUnknown));
                EXPECT_EQ(filterUnknown, unknown);
                filterUnknown->Release();
                unknown->Release();
                static_cast<IUnknown*>(object)->Release();
            } else {
                EXPECT_EQ(E_NOINTERFACE, result);
                EXPECT_EQ(nullptr, object);
            }
        }
        EXPECT_EQ(E_POINTER, filter.base->QueryInterface(IID_IBaseFilter, nullptr));
    }
}

TEST(FilterFaces, TheClassIsTheEntrysFilterClassAndTheOnePageIsItsPageClass) {
    ambrelink::PluginEntry entry = entryForPlugin("passthrough");
    MadeFilter filter(entry);
    ASSERT_TRUE(filter.made());

    CLSID classId = {};
    EXPECT_EQ(S_OK, filter.base->GetClassID(&classId));
    EXPECT_TRUE(IsEqualGUID(testFilterClass, classId));
    EXPECT_EQ(E_POINTER, filter.base->GetClassID(nullptr));

    ISpecifyPropertyPages* pages = nullptr;
    ASSERT_EQ(S_OK, filter.base->QueryInterface(ids::specifyPropertyPages, reinterpret_cast<void**>(&pages)));
    CAUUID list = {};
    ASSERT_EQ(S_OK, pages->GetPages(&list));
    ASSERT_EQ(1u, list.cElems);
    ASSERT_NE(nullptr, list.pElems);
    EXPECT_TRUE(IsEqualGUID(testPageClass, list.pElems[0]));
    CoTaskMemFree(list.pElems);
    EXPECT_EQ(E_POINTER, pages->GetPages(nullptr));
    pages->Release();
}

TEST(FilterFaces, ThePageLinkBindsUnbindsAndHandsOutTheFilter) {
    ambrelink::PluginEntry entry = entryForPlugin("passthrough");
    MadeFilter filter(entry);
    ASSERT_TRUE(filter.made());
    ambrelink::IAdapterPageLink* link = nullptr;
    ASSERT_EQ(S_OK, filter.base->QueryInterface(ambrelink::IID_IAdapterPageLink, reinterpret_cast<void**>(&link)));

    // The filter knows the page only as the panel it has repainted.
    struct PanelStandIn : ambrelink::PanelRepaintTarget {
        void repaintPanel(bool erase) override { repaints.push_back(erase); }
        std::vector<bool> repaints;
    } standIn;
    ambrelink::PanelRepaintTarget* page = &standIn;
    AdapterFilter* handedOut = nullptr;
    EXPECT_EQ(S_OK, link->AttachPage(page, &handedOut));
    EXPECT_EQ(filter.filter, handedOut);
    EXPECT_EQ(page, filter->attachedPage);
    // The filter is reached through the page link only; the base face is
    // the same object.
    EXPECT_EQ(static_cast<IBaseFilter*>(handedOut), filter.base);
    // A program change repaints the bound page's panel with its background.
    filter->host->setProgram(0);
    EXPECT_EQ(std::vector<bool>{true}, standIn.repaints);

    EXPECT_EQ(S_OK, link->AttachPage(nullptr, &handedOut));
    EXPECT_EQ(nullptr, filter->attachedPage);
    filter->host->setProgram(0);
    EXPECT_EQ(1u, standIn.repaints.size()) << "an unbound page is left alone";
    EXPECT_EQ(S_OK, link->AttachPage(page, nullptr));
    EXPECT_EQ(page, filter->attachedPage);
    // Binding a page takes no reference: releasing the link's is the last
    // but the filter's own.
    EXPECT_EQ(S_OK, link->AttachPage(nullptr, nullptr));
    link->Release();
}

TEST(FilterFaces, TheAuxiliaryFacesAcceptAnything) {
    ambrelink::PluginEntry entry = entryForPlugin("passthrough");
    MadeFilter filter(entry);
    ASSERT_TRUE(filter.made());
    ambrelink::IEffectAuxA* auxA = nullptr;
    ambrelink::IEffectAuxB* auxB = nullptr;
    ASSERT_EQ(S_OK, filter.base->QueryInterface(ambrelink::IID_IEffectAuxA, reinterpret_cast<void**>(&auxA)));
    ASSERT_EQ(S_OK, filter.base->QueryInterface(ambrelink::IID_IEffectAuxB, reinterpret_cast<void**>(&auxB)));
    EXPECT_EQ(S_OK, auxA->AuxMethod(0xFFFFFFFFu));
    EXPECT_EQ(S_OK, auxB->AuxFirst(1, 2, 3, 4));
    EXPECT_EQ(S_OK, auxB->AuxSecond(0, 0xFFFFFFFFu, 7, 8));
    auxA->Release();
    auxB->Release();
}

TEST(FilterObject, StartsWithItsEntrysMidiSettingsAnEmptyEventListAndItsBuffers) {
    ambrelink::PluginEntry entry = entryForPlugin("passthrough");
    entry.defMidiChan = 5;
    MadeFilter filter(entry);
    ASSERT_TRUE(filter.made());
    EXPECT_EQ(&entry, filter->entry);
    EXPECT_EQ(entry.FullPath, filter->libraryPath);
    EXPECT_EQ(-1, filter->midiInput.port());
    EXPECT_EQ(5, filter->midiInput.channel());
    EXPECT_FALSE(filter->midiInput.isOpen());
    EXPECT_EQ(1, filter->instrument.freeRunning);
    EXPECT_EQ(0, filter->instrument.sampleClock);
    EXPECT_EQ(nullptr, filter->instrument.timeConverter);
    EXPECT_TRUE(filter->instrument.translator.ready());
    EXPECT_TRUE(filter->isStateDirty());
    ASSERT_NE(nullptr, filter->instrument.eventBlock);
    EXPECT_EQ(0, filter->instrument.eventBlock->numEvents);
    // Each of the 512 slots points at its own 32-byte record, in order.
    static_assert(sizeof(VstMidiEvent) == 32, "VST MIDI events are 32 bytes");
    auto* slots = reinterpret_cast<VstEvent**>(reinterpret_cast<unsigned char*>(filter->instrument.eventBlock) +
                                               offsetof(VstEvents, events));
    for (int i = 0; i < ambrelink::eventCapacity; ++i)
        ASSERT_EQ(reinterpret_cast<VstEvent*>(&filter->instrument.eventRecords[i]), slots[i]) << i;
    EXPECT_NE(nullptr, filter->leftBuffer);
    EXPECT_NE(nullptr, filter->rightBuffer);
    ASSERT_NE(nullptr, filter->host);
    EXPECT_TRUE(filter->host->isLoaded());
    EXPECT_EQ(&entry, &filter->host->hostOwner().catalogEntry());
}

TEST(FilterObject, TheHostMarksTheSavedStateChangedThroughItsOwner) {
    ambrelink::PluginEntry entry = entryForPlugin("passthrough");
    MadeFilter filter(entry);
    ASSERT_TRUE(filter.made());
    filter->savedState.SetDirty(FALSE);
    filter->host->hostOwner().markStateChanged();
    EXPECT_TRUE(filter->isStateDirty());
    // With no page bound there is nothing to repaint, and nothing breaks.
    filter->host->hostOwner().repaintPagePanel();
}

// A host may release a filter on another thread than the one that made it,
// just as that thread's idle tick is inside the plug-in applying a program
// change. The plug-in is closed only once the tick has left it: closing it
// (and releasing its library) under the tick would pull the code away from
// under a running request.
TEST(FilterObject, ReleasedOnAnotherThreadItClosesThePlugInOnlyAfterItsOwnThreadsTick) {
    SpyLog spy;
    ASSERT_TRUE(spy.ready());
    spy.reset("askinentry=0");
    ambrelink::PluginEntry entry = entryForPlugin("spy");

    // Holds the tick inside the plug-in until the test opens it.
    struct Gate {
        std::mutex lock;
        std::condition_variable changed;
        bool entered = false;
        bool open = false;
        void set(bool Gate::*flag) {
            std::lock_guard<std::mutex> guard(lock);
            this->*flag = true;
            changed.notify_all();
        }
        bool waitFor(bool Gate::*flag) {
            std::unique_lock<std::mutex> guard(lock);
            return changed.wait_for(guard, std::chrono::seconds(5), [&] { return this->*flag; });
        }
    } gate;
    MadeFilter* filter = nullptr;
    std::atomic<bool> made{false}, done{false};
    // The thread that makes the filter and dispatches its messages.
    std::thread owning([&] {
        filter = new MadeFilter(entry);
        made = true;
        while (!done) {
            MSG message;
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
            Sleep(5);
        }
    });
    while (!made) Sleep(1);
    ASSERT_TRUE(filter->made());

    spy.clearLog();
    spy.setRequestHook(effSetProgram, [](void* context) {
        Gate* held = static_cast<Gate*>(context);
        held->set(&Gate::entered);
        held->waitFor(&Gate::open);
    }, &gate);
    (*filter)->host->requestProgramChange(1);
    ASSERT_TRUE(gate.waitFor(&Gate::entered)) << "the owning thread's tick never came";

    std::thread releasing([&] { delete filter; });
    Sleep(200);  // time for the release to reach the plug-in, were it not waiting
    gate.set(&Gate::open);
    releasing.join();
    done = true;
    owning.join();

    const std::vector<std::string> log = spy.lines();
    const auto at = [&log](const std::string& line) { return std::find(log.begin(), log.end(), line) - log.begin(); };
    ASSERT_LT(at("request hook returned"), LONG(log.size()));
    ASSERT_LT(at("request 1 0 0 null 0"), LONG(log.size())) << "the plug-in was never closed";
    EXPECT_LT(at("request hook returned"), at("request 1 0 0 null 0")) << "closed while the tick was inside it";
}

TEST(FilterObject, AFilterMadeWhileRegisteringLoadsNothingAndDescribesItselfForRegistration) {
    SpyLog spy;
    ASSERT_TRUE(spy.ready());
    spy.reset();
    ambrelink::PluginEntry entry = entryForPlugin("spy");
    entry.defMidiPort = 0;  // would open a port if not registering
    const LONG before = liveObjects();
    ambrelink::registering = true;
    {
        MadeFilter filter(entry);
        ambrelink::registering = false;
        ASSERT_TRUE(filter.made());
        EXPECT_EQ(nullptr, filter->host);
        EXPECT_FALSE(filter->midiInput.isOpen());

        IAMovieSetup* setup = nullptr;
        ASSERT_EQ(S_OK, filter.base->QueryInterface(IID_IAMovieSetup, reinterpret_cast<void**>(&setup)));
        setup->Release();
        // The record names this filter: its entry's class, and "VST " + its name.
        const AMOVIESETUP_FILTER* data = filter->GetSetupData();
        ASSERT_NE(nullptr, data);
        EXPECT_EQ(&entry.clsidPlug, data->clsID);
        EXPECT_TRUE(dshow_text::wideEqual(OLESTR("VST Filter Test Plug-in"), data->strName));
        EXPECT_EQ(0x00200000u, data->dwMerit);
        ASSERT_EQ(2u, data->nPins);
        const AMOVIESETUP_PIN& input = data->lpPin[0];
        const AMOVIESETUP_PIN& output = data->lpPin[1];
        EXPECT_TRUE(dshow_text::wideEqual(OLESTR("Input"), input.strName));
        EXPECT_TRUE(dshow_text::wideEqual(OLESTR("Output"), output.strName));
        EXPECT_FALSE(input.bOutput);
        EXPECT_TRUE(output.bOutput);
        EXPECT_TRUE(dshow_text::wideEqual(OLESTR("Output"), input.strConnectsToPin));
        EXPECT_TRUE(dshow_text::wideEqual(OLESTR("Input"), output.strConnectsToPin));
        for (const AMOVIESETUP_PIN* pin : {&input, &output}) {
            EXPECT_FALSE(pin->bRendered);
            EXPECT_FALSE(pin->bZero);
            EXPECT_FALSE(pin->bMany);
            EXPECT_TRUE(IsEqualGUID(CLSID_NULL, *pin->clsConnectsToFilter));
            ASSERT_EQ(1u, pin->nMediaTypes);
            EXPECT_TRUE(IsEqualGUID(MEDIATYPE_Audio, *pin->lpMediaType->clsMajorType));
            EXPECT_TRUE(IsEqualGUID(GUID_NULL, *pin->lpMediaType->clsMinorType));
        }
    }
    ambrelink::registering = false;
    EXPECT_EQ(before, liveObjects());
    EXPECT_TRUE(spy.lines().empty()) << "the plug-in was touched";
}

TEST(FilterCreation, AnUnknownInterfaceLeavesNoObjectBehind) {
    ambrelink::PluginEntry entry = entryForPlugin("passthrough");
    const LONG before = liveObjects();
    const GUID unknownFace = {0x0BADF00D, 0x1234, 0x4567, {0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67}};
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, ambrelink::createAdapterFilter(entry, nullptr, unknownFace, &object));
    EXPECT_EQ(nullptr, object);
    // A gated face of the other kind fails the same way.
    object = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, ambrelink::createAdapterFilter(entry, nullptr, ambrelink::IID_ISynthDriver, &object));
    EXPECT_EQ(nullptr, object);
    EXPECT_EQ(before, liveObjects());
    EXPECT_EQ(E_POINTER, ambrelink::createAdapterFilter(entry, nullptr, IID_IBaseFilter, nullptr));
    EXPECT_EQ(before, liveObjects());
}

TEST(FilterCreation, EveryReferenceHandedOutIsReturned) {
    ambrelink::PluginEntry entry = entryForPlugin("passthrough");
    const LONG before = liveObjects();
    const LONG baseObjectsBefore = CBaseObject::ObjectsActive();
    {
        MadeFilter filter(entry);
        ASSERT_TRUE(filter.made());
        EXPECT_EQ(before + 1, liveObjects());
        IPin* pins[2] = {};
        IEnumPins* list = nullptr;
        ASSERT_EQ(S_OK, filter.base->EnumPins(&list));
        ULONG fetched = 0;
        EXPECT_EQ(S_OK, list->Next(2, pins, &fetched));
        EXPECT_EQ(2u, fetched);
        list->Release();
        for (IPin* pin : pins)
            if (pin) pin->Release();
        ISpecifyPropertyPages* pages = nullptr;
        filter.base->QueryInterface(ids::specifyPropertyPages, reinterpret_cast<void**>(&pages));
        ASSERT_NE(nullptr, pages);
        pages->Release();
    }
    EXPECT_EQ(before, liveObjects());
    EXPECT_EQ(baseObjectsBefore, CBaseObject::ObjectsActive());
}

TEST(FilterCreation, AnAggregatedFilterForwardsItsFacesToTheOuterObject) {
    // A minimal outer object that counts what reaches it.
    struct Outer : IUnknown {
        STDMETHODIMP QueryInterface(REFIID, void** object) override {
            ++queries;
            *object = nullptr;
            return E_NOINTERFACE;
        }
        STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
        STDMETHODIMP_(ULONG) Release() override { return --references; }
        int queries = 0;
        ULONG references = 1;
    } outer;

    ambrelink::PluginEntry entry = entryForPlugin("passthrough");
    const LONG before = liveObjects();
    IUnknown* inner = nullptr;
    ASSERT_EQ(S_OK, ambrelink::createAdapterFilter(entry, &outer, IID_IUnknown, reinterpret_cast<void**>(&inner)));
    ISpecifyPropertyPages* pages = nullptr;
    ASSERT_EQ(S_OK, inner->QueryInterface(ids::specifyPropertyPages, reinterpret_cast<void**>(&pages)));
    EXPECT_EQ(2u, outer.references);  // the face's reference belongs to the outer object
    void* other = nullptr;
    pages->QueryInterface(IID_IBaseFilter, &other);
    EXPECT_EQ(1, outer.queries);
    pages->Release();
    EXPECT_EQ(1u, outer.references);
    inner->Release();
    EXPECT_EQ(before, liveObjects());

    // Aggregated, only the inner unknown may be asked for: a face would
    // carry the outer object's references and leave the filter unheld.
    void* face = reinterpret_cast<void*>(1);
    EXPECT_EQ(CLASS_E_NOAGGREGATION, ambrelink::createAdapterFilter(entry, &outer, IID_IBaseFilter, &face));
    EXPECT_EQ(nullptr, face);
    EXPECT_EQ(1u, outer.references);
    EXPECT_EQ(before, liveObjects());
}

}  // namespace
