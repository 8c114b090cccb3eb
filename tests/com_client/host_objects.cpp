#include "host_objects.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace host_abi {
namespace {

bool sameGuid(const GUID* a, const GUID& b) { return a && std::memcmp(a, &b, sizeof b) == 0; }

ULONG addReference(References& refs) { return static_cast<ULONG>(++refs.count); }
ULONG releaseReference(References& refs) { return static_cast<ULONG>(--refs.count); }

std::string formatted(const char* format, double a, double b = 0) {
    char text[128];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

}  // namespace

// ---- the upstream pin ----

struct UpstreamPinCalls {
    using PinFace = UpstreamPin::PinFace;
    using SeekingFace = UpstreamPin::SeekingFace;

    static UpstreamPin* ownerOf(void* self) {
        // Both faces start with their slots, then the owner.
        return static_cast<PinFace*>(self)->owner;
    }
    static HRESULT STDMETHODCALLTYPE queryInterface(void* self, const GUID* iid, void** object) {
        if (!object) return E_POINTER;
        UpstreamPin* pin = ownerOf(self);
        if (sameGuid(iid, ids::unknown) || sameGuid(iid, ids::pin)) {
            *object = &pin->pinFace;
        } else if (sameGuid(iid, ids::mediaSeeking)) {
            *object = &pin->seekingFace;
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        addReference(pin->refs);
        return S_OK;
    }
    static ULONG STDMETHODCALLTYPE addRef(void* self) { return addReference(ownerOf(self)->refs); }
    static ULONG STDMETHODCALLTYPE release(void* self) { return releaseReference(ownerOf(self)->refs); }

    static HRESULT STDMETHODCALLTYPE notImplemented(void*) { return E_NOTIMPL; }
    static HRESULT STDMETHODCALLTYPE connect(void*, void*, const MediaType*) { return E_NOTIMPL; }
    static HRESULT STDMETHODCALLTYPE pointerNotImplemented(void*, void**) { return E_NOTIMPL; }
    static HRESULT STDMETHODCALLTYPE connectionMediaType(void*, MediaType*) { return E_NOTIMPL; }
    static HRESULT STDMETHODCALLTYPE queryPinInfo(void*, PinInfo*) { return E_NOTIMPL; }
    static HRESULT STDMETHODCALLTYPE queryDirection(void*, int32_t* direction) {
        if (!direction) return E_POINTER;
        *direction = 1;  // output
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE queryId(void*, WCHAR**) { return E_NOTIMPL; }
    static HRESULT STDMETHODCALLTYPE queryAccept(void*, const MediaType*) { return S_FALSE; }
    static HRESULT STDMETHODCALLTYPE enumMediaTypes(void* self, void** types) {
        told(self).push_back("EnumMediaTypes");
        *types = nullptr;
        return E_NOTIMPL;
    }
    static HRESULT STDMETHODCALLTYPE queryInternalConnections(void*, void**, ULONG*) { return E_NOTIMPL; }
    static HRESULT STDMETHODCALLTYPE newSegment(void*, LONGLONG, LONGLONG, double) { return E_NOTIMPL; }

    static std::vector<std::string>& told(void* self) { return ownerOf(self)->told; }
    static bool isMediaTime(const GUID* format) { return sameGuid(format, ids::mediaTimeFormat); }

    static HRESULT STDMETHODCALLTYPE getCapabilities(void*, DWORD* capabilities) {
        *capabilities = UpstreamPin::capabilities;
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE checkCapabilities(void*, DWORD* capabilities) {
        const DWORD asked = *capabilities;
        *capabilities &= UpstreamPin::capabilities;
        return *capabilities == asked ? S_OK : (*capabilities ? S_FALSE : E_FAIL);
    }
    static HRESULT STDMETHODCALLTYPE isFormatSupported(void*, const GUID* format) {
        return isMediaTime(format) ? S_OK : S_FALSE;
    }
    static HRESULT STDMETHODCALLTYPE queryPreferredFormat(void*, GUID* format) {
        *format = ids::mediaTimeFormat;
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE getTimeFormat(void*, GUID* format) {
        *format = ids::mediaTimeFormat;
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE isUsingTimeFormat(void*, const GUID* format) {
        return isMediaTime(format) ? S_OK : S_FALSE;
    }
    static HRESULT STDMETHODCALLTYPE setTimeFormat(void* self, const GUID* format) {
        told(self).push_back(isMediaTime(format) ? "SetTimeFormat media time" : "SetTimeFormat other");
        return isMediaTime(format) ? S_OK : E_INVALIDARG;
    }
    static HRESULT STDMETHODCALLTYPE getDuration(void*, LONGLONG* value) {
        *value = UpstreamPin::duration;
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE getStopPosition(void*, LONGLONG* value) {
        *value = UpstreamPin::stopPosition;
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE getCurrentPosition(void*, LONGLONG* value) {
        *value = UpstreamPin::currentPosition;
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE convertTimeFormat(void* self, LONGLONG* target, const GUID* targetFormat,
                                                       LONGLONG source, const GUID* sourceFormat) {
        told(self).push_back(formatted("ConvertTimeFormat %.0f", static_cast<double>(source)));
        if (!isMediaTime(targetFormat) || !isMediaTime(sourceFormat)) return E_INVALIDARG;
        *target = source * 2;
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE setPositions(void* self, LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                                  DWORD stopFlags) {
        char text[160];
        std::snprintf(text, sizeof text, "SetPositions %lld %lu %lld %lu", current ? *current : -1LL,
                      static_cast<unsigned long>(currentFlags), stop ? *stop : -1LL,
                      static_cast<unsigned long>(stopFlags));
        told(self).push_back(text);
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE getPositions(void*, LONGLONG* current, LONGLONG* stop) {
        if (current) *current = UpstreamPin::currentPosition;
        if (stop) *stop = UpstreamPin::stopPosition;
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE getAvailable(void*, LONGLONG* earliest, LONGLONG* latest) {
        if (earliest) *earliest = 0;
        if (latest) *latest = UpstreamPin::duration;
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE setRate(void* self, double rate) {
        told(self).push_back(formatted("SetRate %g", rate));
        return rate > 0 ? S_OK : E_INVALIDARG;
    }
    static HRESULT STDMETHODCALLTYPE getRate(void*, double* rate) {
        *rate = 1.25;
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE getPreroll(void*, LONGLONG* value) {
        *value = UpstreamPin::preroll;
        return S_OK;
    }

    static constexpr PinSlots pinSlots = {queryInterface,
                                          addRef,
                                          release,
                                          connect,
                                          connect,
                                          notImplemented,
                                          pointerNotImplemented,
                                          connectionMediaType,
                                          queryPinInfo,
                                          queryDirection,
                                          queryId,
                                          queryAccept,
                                          enumMediaTypes,
                                          queryInternalConnections,
                                          notImplemented,
                                          notImplemented,
                                          notImplemented,
                                          newSegment};
    static constexpr MediaSeekingSlots seekingSlots = {
        queryInterface,     addRef,           release,         getCapabilities,    checkCapabilities,
        isFormatSupported,  queryPreferredFormat, getTimeFormat, isUsingTimeFormat, setTimeFormat,
        getDuration,        getStopPosition,  getCurrentPosition, convertTimeFormat, setPositions,
        getPositions,       getAvailable,     setRate,         getRate,            getPreroll};
};

UpstreamPin::UpstreamPin() : pinFace{&UpstreamPinCalls::pinSlots, this}, seekingFace{&UpstreamPinCalls::seekingSlots, this} {}

// ---- the memory stream ----

struct MemoryStreamCalls {
    static MemoryStream* ownerOf(void* self) { return static_cast<MemoryStream::StreamFace*>(self)->owner; }
    static HRESULT STDMETHODCALLTYPE queryInterface(void* self, const GUID* iid, void** object) {
        if (!object) return E_POINTER;
        if (!sameGuid(iid, ids::unknown) && !sameGuid(iid, ids::stream) && !sameGuid(iid, ids::sequentialStream)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = self;
        addReference(ownerOf(self)->refs);
        return S_OK;
    }
    static ULONG STDMETHODCALLTYPE addRef(void* self) { return addReference(ownerOf(self)->refs); }
    static ULONG STDMETHODCALLTYPE release(void* self) { return releaseReference(ownerOf(self)->refs); }
    static HRESULT STDMETHODCALLTYPE read(void* self, void* buffer, ULONG bytes, ULONG* read) {
        MemoryStream* stream = ownerOf(self);
        const size_t available = stream->bytes.size() - std::min(stream->position, stream->bytes.size());
        const size_t now = std::min<size_t>(bytes, available);
        if (now) std::memcpy(buffer, stream->bytes.data() + stream->position, now);
        stream->position += now;
        if (read) *read = static_cast<ULONG>(now);
        return now == bytes ? S_OK : S_FALSE;
    }
    static HRESULT STDMETHODCALLTYPE write(void* self, const void* buffer, ULONG bytes, ULONG* written) {
        MemoryStream* stream = ownerOf(self);
        if (stream->bytes.size() < stream->position + bytes) stream->bytes.resize(stream->position + bytes);
        if (bytes) std::memcpy(stream->bytes.data() + stream->position, buffer, bytes);
        stream->position += bytes;
        if (written) *written = bytes;
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE seek(void* self, LONGLONG move, DWORD origin, uint64_t* position) {
        MemoryStream* stream = ownerOf(self);
        const LONGLONG from = origin == 0 ? 0 : origin == 1 ? static_cast<LONGLONG>(stream->position)
                                                            : static_cast<LONGLONG>(stream->bytes.size());
        if (from + move < 0) return E_INVALIDARG;
        stream->position = static_cast<size_t>(from + move);
        if (position) *position = stream->position;
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE setSize(void*, uint64_t) { return E_NOTIMPL; }
    static HRESULT STDMETHODCALLTYPE copyTo(void*, void*, uint64_t, uint64_t*, uint64_t*) { return E_NOTIMPL; }
    static HRESULT STDMETHODCALLTYPE commit(void*, DWORD) { return S_OK; }
    static HRESULT STDMETHODCALLTYPE revert(void*) { return E_NOTIMPL; }
    static HRESULT STDMETHODCALLTYPE region(void*, uint64_t, uint64_t, DWORD) { return E_NOTIMPL; }
    static HRESULT STDMETHODCALLTYPE stat(void*, void*, DWORD) { return E_NOTIMPL; }
    static HRESULT STDMETHODCALLTYPE clone(void*, void**) { return E_NOTIMPL; }

    static constexpr StreamSlots slots = {queryInterface, addRef, release, read,   write,  seek,  setSize,
                                          copyTo,         commit, revert,  region, region, stat,  clone};
};

MemoryStream::MemoryStream() : face{&MemoryStreamCalls::slots, this} {}

// ---- the page site ----

struct PageSiteCalls {
    static PageSite* ownerOf(void* self) { return static_cast<PageSite::SiteFace*>(self)->owner; }
    static HRESULT STDMETHODCALLTYPE queryInterface(void* self, const GUID* iid, void** object) {
        if (!object) return E_POINTER;
        if (!sameGuid(iid, ids::unknown) && !sameGuid(iid, ids::propertyPageSite)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = self;
        addReference(ownerOf(self)->refs);
        return S_OK;
    }
    static ULONG STDMETHODCALLTYPE addRef(void* self) { return addReference(ownerOf(self)->refs); }
    static ULONG STDMETHODCALLTYPE release(void* self) { return releaseReference(ownerOf(self)->refs); }
    static HRESULT STDMETHODCALLTYPE onStatusChange(void* self, DWORD flags) {
        ownerOf(self)->statusChanges.push_back(flags);
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE getLocaleID(void*, DWORD* locale) {
        *locale = 0x0409;
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE getPageContainer(void*, void**) { return E_NOTIMPL; }
    static HRESULT STDMETHODCALLTYPE translateAccelerator(void*, void*) { return S_FALSE; }

    static constexpr PropertyPageSiteSlots slots = {queryInterface, addRef,           release,
                                                    onStatusChange, getLocaleID,      getPageContainer,
                                                    translateAccelerator};
};

PageSite::PageSite() : face{&PageSiteCalls::slots, this} {}

// ---- the soft-synth host's objects ----

struct HostClockCalls {
    static HostClock* ownerOf(void* self) { return static_cast<HostClock::ClockFace*>(self)->owner; }
    static HRESULT STDMETHODCALLTYPE queryInterface(void* self, const GUID* iid, void** object) {
        if (!object) return E_POINTER;
        if (!sameGuid(iid, ids::unknown) && !sameGuid(iid, ids::hostTimeConverter)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = self;
        addReference(ownerOf(self)->refs);
        return S_OK;
    }
    static ULONG STDMETHODCALLTYPE addRef(void* self) { return addReference(ownerOf(self)->refs); }
    static ULONG STDMETHODCALLTYPE release(void* self) { return releaseReference(ownerOf(self)->refs); }
    static LONG STDMETHODCALLTYPE toMilliseconds(void* self, LONG hostTime) {
        ownerOf(self)->converted.push_back(hostTime);
        return hostTime / 10;
    }
    static constexpr HostTimeConverterSlots slots = {queryInterface, addRef, release, toMilliseconds};
};

HostClock::HostClock() : face{&HostClockCalls::slots, this} {}

template <typename Owner> struct ListUnknown {
    static Owner* ownerOf(void* self) { return static_cast<typename Owner::ListFace*>(self)->owner; }
    static HRESULT STDMETHODCALLTYPE queryInterface(void* self, const GUID* iid, void** object) {
        if (!object) return E_POINTER;
        if (!sameGuid(iid, ids::unknown)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = self;
        addReference(ownerOf(self)->refs);
        return S_OK;
    }
    static ULONG STDMETHODCALLTYPE addRef(void* self) { return addReference(ownerOf(self)->refs); }
    static ULONG STDMETHODCALLTYPE release(void* self) { return releaseReference(ownerOf(self)->refs); }
    static HRESULT STDMETHODCALLTYPE reserved(void*) { return E_NOTIMPL; }
};

struct HostEventsCalls : ListUnknown<HostEvents> {
    static HRESULT STDMETHODCALLTYPE getCount(void* self, LONG* count) {
        *count = static_cast<LONG>(ownerOf(self)->times.size());
        return S_OK;
    }
    // A note-on of key 60 at velocity 100 on channel 0 (kind 0 with its
    // duration of 0 at byte 14).
    static HRESULT STDMETHODCALLTYPE getEvent(void* self, LONG index, BYTE* buffer) {
        HostEvents* events = ownerOf(self);
        events->copied.push_back(index);
        if (index < 0 || index >= static_cast<LONG>(events->times.size())) return E_INVALIDARG;
        std::memset(buffer, 0, 20);
        const LONG time = events->times[static_cast<size_t>(index)];
        std::memcpy(buffer, &time, 4);
        buffer[10] = 60;
        buffer[11] = 100;
        return S_OK;
    }
    static constexpr HostEventListSlots slots = {queryInterface, addRef, release, reserved, getCount, getEvent};
};

HostEvents::HostEvents(std::vector<LONG> times) : times(std::move(times)), face{&HostEventsCalls::slots, this} {}

struct HostShortMessagesCalls : ListUnknown<HostShortMessages> {
    static HRESULT STDMETHODCALLTYPE getCount(void* self, LONG* count) {
        *count = static_cast<LONG>(ownerOf(self)->messages.size());
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE getShortMessage(void* self, LONG index, ShortMessage* message) {
        HostShortMessages* list = ownerOf(self);
        list->fetched.push_back(index);
        if (index < 0 || index >= static_cast<LONG>(list->messages.size())) return E_INVALIDARG;
        *message = list->messages[static_cast<size_t>(index)];
        return S_OK;
    }
    static constexpr ShortMessageListSlots slots = {queryInterface, addRef,   release,
                                                    reserved,       getCount, getShortMessage};
};

HostShortMessages::HostShortMessages(std::vector<ShortMessage> messages)
    : messages(std::move(messages)), face{&HostShortMessagesCalls::slots, this} {}

}  // namespace host_abi
