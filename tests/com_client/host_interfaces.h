// Every interface the adapter hands a host, and the host-side ones it calls
// back, declared the way a host compiled against the platform's documented
// layout sees them: plain records of function pointers, one per slot, in
// the documented slot order (the platform's interfaces) or the order the
// adapter's own interfaces are defined in. Nothing here is taken from a
// header the product includes, and nothing is inherited: each record lists
// its slots from the first, the three IUnknown ones included.
//
// Every method takes the object's own pointer first. The calling convention
// is spelled out on every slot, since on 32-bit Windows the callee removes
// its arguments from the stack and a slot called with the wrong arguments
// leaves the caller's stack moved.
#pragma once

#include <windows.h>

#include <cstdint>

namespace host_abi {

// The records a host passes, with the documented layouts.

struct MediaType {  // AM_MEDIA_TYPE
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    ULONG lSampleSize;
    GUID formattype;
    void* pUnk;
    ULONG cbFormat;
    BYTE* pbFormat;
};
static_assert(sizeof(MediaType) == (sizeof(void*) == 8 ? 88 : 72), "AM_MEDIA_TYPE");

#pragma pack(push, 2)
struct WaveFormat {  // WAVEFORMATEX, 18 bytes
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WaveFormat) == 18, "WAVEFORMATEX");

struct PinInfo {  // PIN_INFO
    void* pFilter;
    int32_t dir;  // 0 input, 1 output
    WCHAR achName[128];
};

static_assert(sizeof(PinInfo) == (sizeof(void*) == 8 ? 272 : 264), "PIN_INFO");

struct FilterInfo {  // FILTER_INFO
    WCHAR achName[128];
    void* pGraph;
};

struct AllocatorProperties {  // ALLOCATOR_PROPERTIES
    LONG cBuffers;
    LONG cbBuffer;
    LONG cbAlign;
    LONG cbPrefix;
};

struct CountedGuids {  // CAUUID
    ULONG cElems;
    GUID* pElems;
};

struct PageInfo {  // PROPPAGEINFO
    ULONG cb;
    WCHAR* pszTitle;
    LONG width;
    LONG height;
    WCHAR* pszDocString;
    WCHAR* pszHelpFile;
    DWORD dwHelpContext;
};
static_assert(sizeof(PageInfo) == (sizeof(void*) == 8 ? 48 : 28), "PROPPAGEINFO");

struct ParamInfo {  // MP_PARAMINFO
    int32_t mpType;
    DWORD mopCaps;
    float mpdMinValue;
    float mpdMaxValue;
    float mpdNeutralValue;
    WCHAR szUnitText[32];
    WCHAR szLabel[32];
};
static_assert(sizeof(ParamInfo) == 148, "MP_PARAMINFO");

struct EnvelopeSegment {  // MP_ENVELOPE_SEGMENT
    LONGLONG rtStart;
    LONGLONG rtEnd;
    float valStart;
    float valEnd;
    int32_t iCurve;
    DWORD flags;
};
static_assert(sizeof(EnvelopeSegment) == 32, "MP_ENVELOPE_SEGMENT");

// The command ISynthControl takes (bytes 0 to 9).
struct SynthCommand {
    LONG command;
    LONG sourceId;
    BYTE setBits;
    BYTE clearBits;
};

// One short MIDI message with its host time (8 bytes).
struct ShortMessage {
    LONG time;
    BYTE status;
    BYTE data1;
    BYTE data2;
    BYTE unused;
};

#define HOST_UNKNOWN_SLOTS                                                         \
    HRESULT(STDMETHODCALLTYPE* QueryInterface)(void* self, const GUID* iid, void** object); \
    ULONG(STDMETHODCALLTYPE* AddRef)(void* self);                                   \
    ULONG(STDMETHODCALLTYPE* Release)(void* self)

// A COM object as a host holds it: a pointer to its slots.
template <typename Slots> struct Face {
    const Slots* slots;
};

// ---- the platform's interfaces, in their documented slot orders ----

struct UnknownSlots {
    HOST_UNKNOWN_SLOTS;
};

struct ClassFactorySlots {
    HOST_UNKNOWN_SLOTS;
    HRESULT(STDMETHODCALLTYPE* CreateInstance)(void* self, void* outer, const GUID* iid, void** object);
    HRESULT(STDMETHODCALLTYPE* LockServer)(void* self, BOOL lock);
};

// IBaseFilter, after IPersist and IMediaFilter.
struct BaseFilterSlots {
    HOST_UNKNOWN_SLOTS;
    HRESULT(STDMETHODCALLTYPE* GetClassID)(void* self, GUID* classId);
    HRESULT(STDMETHODCALLTYPE* Stop)(void* self);
    HRESULT(STDMETHODCALLTYPE* Pause)(void* self);
    HRESULT(STDMETHODCALLTYPE* Run)(void* self, LONGLONG start);
    HRESULT(STDMETHODCALLTYPE* GetState)(void* self, DWORD timeout, int32_t* state);
    HRESULT(STDMETHODCALLTYPE* SetSyncSource)(void* self, void* clock);
    HRESULT(STDMETHODCALLTYPE* GetSyncSource)(void* self, void** clock);
    HRESULT(STDMETHODCALLTYPE* EnumPins)(void* self, void** pins);
    HRESULT(STDMETHODCALLTYPE* FindPin)(void* self, const WCHAR* id, void** pin);
    HRESULT(STDMETHODCALLTYPE* QueryFilterInfo)(void* self, FilterInfo* info);
    HRESULT(STDMETHODCALLTYPE* JoinFilterGraph)(void* self, void* graph, const WCHAR* name);
    HRESULT(STDMETHODCALLTYPE* QueryVendorInfo)(void* self, WCHAR** info);
};

struct AMovieSetupSlots {
    HOST_UNKNOWN_SLOTS;
    HRESULT(STDMETHODCALLTYPE* Register)(void* self);
    HRESULT(STDMETHODCALLTYPE* Unregister)(void* self);
};

struct EnumPinsSlots {
    HOST_UNKNOWN_SLOTS;
    HRESULT(STDMETHODCALLTYPE* Next)(void* self, ULONG count, void** pins, ULONG* fetched);
    HRESULT(STDMETHODCALLTYPE* Skip)(void* self, ULONG count);
    HRESULT(STDMETHODCALLTYPE* Reset)(void* self);
    HRESULT(STDMETHODCALLTYPE* Clone)(void* self, void** copy);
};

struct PinSlots {
    HOST_UNKNOWN_SLOTS;
    HRESULT(STDMETHODCALLTYPE* Connect)(void* self, void* receivePin, const MediaType* type);
    HRESULT(STDMETHODCALLTYPE* ReceiveConnection)(void* self, void* connector, const MediaType* type);
    HRESULT(STDMETHODCALLTYPE* Disconnect)(void* self);
    HRESULT(STDMETHODCALLTYPE* ConnectedTo)(void* self, void** pin);
    HRESULT(STDMETHODCALLTYPE* ConnectionMediaType)(void* self, MediaType* type);
    HRESULT(STDMETHODCALLTYPE* QueryPinInfo)(void* self, PinInfo* info);
    HRESULT(STDMETHODCALLTYPE* QueryDirection)(void* self, int32_t* direction);
    HRESULT(STDMETHODCALLTYPE* QueryId)(void* self, WCHAR** id);
    HRESULT(STDMETHODCALLTYPE* QueryAccept)(void* self, const MediaType* type);
    HRESULT(STDMETHODCALLTYPE* EnumMediaTypes)(void* self, void** types);
    HRESULT(STDMETHODCALLTYPE* QueryInternalConnections)(void* self, void** pins, ULONG* count);
    HRESULT(STDMETHODCALLTYPE* EndOfStream)(void* self);
    HRESULT(STDMETHODCALLTYPE* BeginFlush)(void* self);
    HRESULT(STDMETHODCALLTYPE* EndFlush)(void* self);
    HRESULT(STDMETHODCALLTYPE* NewSegment)(void* self, LONGLONG start, LONGLONG stop, double rate);
};

struct MemInputPinSlots {
    HOST_UNKNOWN_SLOTS;
    HRESULT(STDMETHODCALLTYPE* GetAllocator)(void* self, void** allocator);
    HRESULT(STDMETHODCALLTYPE* NotifyAllocator)(void* self, void* allocator, BOOL readOnly);
    HRESULT(STDMETHODCALLTYPE* GetAllocatorRequirements)(void* self, AllocatorProperties* properties);
    HRESULT(STDMETHODCALLTYPE* Receive)(void* self, void* sample);
    HRESULT(STDMETHODCALLTYPE* ReceiveMultiple)(void* self, void** samples, LONG count, LONG* processed);
    HRESULT(STDMETHODCALLTYPE* ReceiveCanBlock)(void* self);
};

// IPersistStream, after IPersist.
struct PersistStreamSlots {
    HOST_UNKNOWN_SLOTS;
    HRESULT(STDMETHODCALLTYPE* GetClassID)(void* self, GUID* classId);
    HRESULT(STDMETHODCALLTYPE* IsDirty)(void* self);
    HRESULT(STDMETHODCALLTYPE* Load)(void* self, void* stream);
    HRESULT(STDMETHODCALLTYPE* Save)(void* self, void* stream, BOOL clearDirty);
    HRESULT(STDMETHODCALLTYPE* GetSizeMax)(void* self, uint64_t* size);
};

struct SpecifyPropertyPagesSlots {
    HOST_UNKNOWN_SLOTS;
    HRESULT(STDMETHODCALLTYPE* GetPages)(void* self, CountedGuids* pages);
};

struct PropertyPageSlots {
    HOST_UNKNOWN_SLOTS;
    HRESULT(STDMETHODCALLTYPE* SetPageSite)(void* self, void* site);
    HRESULT(STDMETHODCALLTYPE* Activate)(void* self, HWND parent, const RECT* rect, BOOL modal);
    HRESULT(STDMETHODCALLTYPE* Deactivate)(void* self);
    HRESULT(STDMETHODCALLTYPE* GetPageInfo)(void* self, PageInfo* info);
    HRESULT(STDMETHODCALLTYPE* SetObjects)(void* self, ULONG count, void** objects);
    HRESULT(STDMETHODCALLTYPE* Show)(void* self, UINT command);
    HRESULT(STDMETHODCALLTYPE* Move)(void* self, const RECT* rect);
    HRESULT(STDMETHODCALLTYPE* IsPageDirty)(void* self);
    HRESULT(STDMETHODCALLTYPE* Apply)(void* self);
    HRESULT(STDMETHODCALLTYPE* Help)(void* self, const WCHAR* directory);
    HRESULT(STDMETHODCALLTYPE* TranslateAccelerator)(void* self, void* message);
};

struct MediaParamInfoSlots {
    HOST_UNKNOWN_SLOTS;
    HRESULT(STDMETHODCALLTYPE* GetParamCount)(void* self, DWORD* count);
    HRESULT(STDMETHODCALLTYPE* GetParamInfo)(void* self, DWORD index, ParamInfo* info);
    HRESULT(STDMETHODCALLTYPE* GetParamText)(void* self, DWORD index, WCHAR** text);
    HRESULT(STDMETHODCALLTYPE* GetNumTimeFormats)(void* self, DWORD* count);
    HRESULT(STDMETHODCALLTYPE* GetSupportedTimeFormat)(void* self, DWORD index, GUID* format);
    HRESULT(STDMETHODCALLTYPE* GetCurrentTimeFormat)(void* self, GUID* format, DWORD* data);
};

struct MediaParamsSlots {
    HOST_UNKNOWN_SLOTS;
    HRESULT(STDMETHODCALLTYPE* GetParam)(void* self, DWORD index, float* value);
    HRESULT(STDMETHODCALLTYPE* SetParam)(void* self, DWORD index, float value);
    HRESULT(STDMETHODCALLTYPE* AddEnvelope)(void* self, DWORD index, DWORD count, EnvelopeSegment* segments);
    HRESULT(STDMETHODCALLTYPE* FlushEnvelope)(void* self, DWORD index, LONGLONG start, LONGLONG end);
    HRESULT(STDMETHODCALLTYPE* SetTimeFormat)(void* self, GUID format, DWORD data);
};

struct MediaSeekingSlots {
    HOST_UNKNOWN_SLOTS;
    HRESULT(STDMETHODCALLTYPE* GetCapabilities)(void* self, DWORD* capabilities);
    HRESULT(STDMETHODCALLTYPE* CheckCapabilities)(void* self, DWORD* capabilities);
    HRESULT(STDMETHODCALLTYPE* IsFormatSupported)(void* self, const GUID* format);
    HRESULT(STDMETHODCALLTYPE* QueryPreferredFormat)(void* self, GUID* format);
    HRESULT(STDMETHODCALLTYPE* GetTimeFormat)(void* self, GUID* format);
    HRESULT(STDMETHODCALLTYPE* IsUsingTimeFormat)(void* self, const GUID* format);
    HRESULT(STDMETHODCALLTYPE* SetTimeFormat)(void* self, const GUID* format);
    HRESULT(STDMETHODCALLTYPE* GetDuration)(void* self, LONGLONG* duration);
    HRESULT(STDMETHODCALLTYPE* GetStopPosition)(void* self, LONGLONG* stop);
    HRESULT(STDMETHODCALLTYPE* GetCurrentPosition)(void* self, LONGLONG* current);
    HRESULT(STDMETHODCALLTYPE* ConvertTimeFormat)(void* self, LONGLONG* target, const GUID* targetFormat,
                                                  LONGLONG source, const GUID* sourceFormat);
    HRESULT(STDMETHODCALLTYPE* SetPositions)(void* self, LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                             DWORD stopFlags);
    HRESULT(STDMETHODCALLTYPE* GetPositions)(void* self, LONGLONG* current, LONGLONG* stop);
    HRESULT(STDMETHODCALLTYPE* GetAvailable)(void* self, LONGLONG* earliest, LONGLONG* latest);
    HRESULT(STDMETHODCALLTYPE* SetRate)(void* self, double rate);
    HRESULT(STDMETHODCALLTYPE* GetRate)(void* self, double* rate);
    HRESULT(STDMETHODCALLTYPE* GetPreroll)(void* self, LONGLONG* preroll);
};

// IMediaPosition, after IDispatch; positions in seconds.
struct MediaPositionSlots {
    HOST_UNKNOWN_SLOTS;
    HRESULT(STDMETHODCALLTYPE* GetTypeInfoCount)(void* self, UINT* count);
    HRESULT(STDMETHODCALLTYPE* GetTypeInfo)(void* self, UINT index, DWORD locale, void** info);
    HRESULT(STDMETHODCALLTYPE* GetIDsOfNames)(void* self, const GUID* iid, WCHAR** names, UINT count, DWORD locale,
                                              LONG* ids);
    HRESULT(STDMETHODCALLTYPE* Invoke)(void* self, LONG id, const GUID* iid, DWORD locale, WORD flags, void* params,
                                       void* result, void* exception, UINT* argumentError);
    HRESULT(STDMETHODCALLTYPE* get_Duration)(void* self, double* seconds);
    HRESULT(STDMETHODCALLTYPE* put_CurrentPosition)(void* self, double seconds);
    HRESULT(STDMETHODCALLTYPE* get_CurrentPosition)(void* self, double* seconds);
    HRESULT(STDMETHODCALLTYPE* get_StopTime)(void* self, double* seconds);
    HRESULT(STDMETHODCALLTYPE* put_StopTime)(void* self, double seconds);
    HRESULT(STDMETHODCALLTYPE* get_PrerollTime)(void* self, double* seconds);
    HRESULT(STDMETHODCALLTYPE* put_PrerollTime)(void* self, double seconds);
    HRESULT(STDMETHODCALLTYPE* put_Rate)(void* self, double rate);
    HRESULT(STDMETHODCALLTYPE* get_Rate)(void* self, double* rate);
    HRESULT(STDMETHODCALLTYPE* CanSeekForward)(void* self, LONG* can);
    HRESULT(STDMETHODCALLTYPE* CanSeekBackward)(void* self, LONG* can);
};

// IStream, after ISequentialStream; positions and sizes are 64-bit values.
struct StreamSlots {
    HOST_UNKNOWN_SLOTS;
    HRESULT(STDMETHODCALLTYPE* Read)(void* self, void* buffer, ULONG bytes, ULONG* read);
    HRESULT(STDMETHODCALLTYPE* Write)(void* self, const void* buffer, ULONG bytes, ULONG* written);
    HRESULT(STDMETHODCALLTYPE* Seek)(void* self, LONGLONG move, DWORD origin, uint64_t* position);
    HRESULT(STDMETHODCALLTYPE* SetSize)(void* self, uint64_t size);
    HRESULT(STDMETHODCALLTYPE* CopyTo)(void* self, void* stream, uint64_t bytes, uint64_t* read, uint64_t* written);
    HRESULT(STDMETHODCALLTYPE* Commit)(void* self, DWORD flags);
    HRESULT(STDMETHODCALLTYPE* Revert)(void* self);
    HRESULT(STDMETHODCALLTYPE* LockRegion)(void* self, uint64_t offset, uint64_t bytes, DWORD type);
    HRESULT(STDMETHODCALLTYPE* UnlockRegion)(void* self, uint64_t offset, uint64_t bytes, DWORD type);
    HRESULT(STDMETHODCALLTYPE* Stat)(void* self, void* statistics, DWORD flags);
    HRESULT(STDMETHODCALLTYPE* Clone)(void* self, void** copy);
};

struct PropertyPageSiteSlots {
    HOST_UNKNOWN_SLOTS;
    HRESULT(STDMETHODCALLTYPE* OnStatusChange)(void* self, DWORD flags);
    HRESULT(STDMETHODCALLTYPE* GetLocaleID)(void* self, DWORD* locale);
    HRESULT(STDMETHODCALLTYPE* GetPageContainer)(void* self, void** container);
    HRESULT(STDMETHODCALLTYPE* TranslateAccelerator)(void* self, void* message);
};

// ---- the adapter's own interfaces and the soft-synth host's, in their defined slot orders ----

struct SynthDriverSlots {
    HOST_UNKNOWN_SLOTS;
    HRESULT(STDMETHODCALLTYPE* Connect)(void* self, void* host);
    HRESULT(STDMETHODCALLTYPE* Disconnect)(void* self);
    HRESULT(STDMETHODCALLTYPE* Start)(void* self, LONG hostTime);
    HRESULT(STDMETHODCALLTYPE* Jump)(void* self, LONG newTime, LONG jumpTime);
    HRESULT(STDMETHODCALLTYPE* Stop)(void* self, LONG hostTime);
    HRESULT(STDMETHODCALLTYPE* SendEvents)(void* self, DWORD hostValueA, DWORD hostValueB, LONG sourceId, void* events);
    HRESULT(STDMETHODCALLTYPE* SendShortMessages)(void* self, LONG sourceId, void* messages);
    HRESULT(STDMETHODCALLTYPE* GetBanks)(void* self, LONG** banks, LONG* count);
    HRESULT(STDMETHODCALLTYPE* QueryProgramA)(void* self, LONG bank, LONG program);
    HRESULT(STDMETHODCALLTYPE* QueryProgramB)(void* self, LONG bank, LONG program);
    HRESULT(STDMETHODCALLTYPE* GetProgramNames)(void* self, LONG bank, void** list);
    HRESULT(STDMETHODCALLTYPE* NotSupportedA)(void* self, DWORD a, DWORD b, DWORD c);
    HRESULT(STDMETHODCALLTYPE* NotSupportedB)(void* self, DWORD a);
    HRESULT(STDMETHODCALLTYPE* NotSupportedC)(void* self, DWORD a);
    HRESULT(STDMETHODCALLTYPE* GetParameterNames)(void* self, void** list);
};

struct SynthControlSlots {
    HOST_UNKNOWN_SLOTS;
    HRESULT(STDMETHODCALLTYPE* Control)(void* self, const SynthCommand* command);
};

struct ProgramNameListSlots {
    HOST_UNKNOWN_SLOTS;
    HRESULT(STDMETHODCALLTYPE* GetTitle)(void* self, char* buffer, LONG size);
    HRESULT(STDMETHODCALLTYPE* GetCount)(void* self, LONG* count);
    HRESULT(STDMETHODCALLTYPE* GetName)(void* self, LONG index, char* buffer, LONG size);
    HRESULT(STDMETHODCALLTYPE* GetEntryCount)(void* self, LONG* count);
    HRESULT(STDMETHODCALLTYPE* GetFirstPosition)(void* self, void** position);
    HRESULT(STDMETHODCALLTYPE* GetNext)(void* self, void** position, LONG* index, char* buffer, LONG size);
    HRESULT(STDMETHODCALLTYPE* GetNameByKey)(void* self, LONG index, char* buffer, LONG size);
};

struct AdapterPageLinkSlots {
    HOST_UNKNOWN_SLOTS;
    HRESULT(STDMETHODCALLTYPE* AttachPage)(void* self, void* page, void** filter);
};

struct EffectAuxASlots {
    HOST_UNKNOWN_SLOTS;
    HRESULT(STDMETHODCALLTYPE* Method)(void* self, DWORD value);
};

struct EffectAuxBSlots {
    HOST_UNKNOWN_SLOTS;
    HRESULT(STDMETHODCALLTYPE* First)(void* self, DWORD a, DWORD b, DWORD c, DWORD d);
    HRESULT(STDMETHODCALLTYPE* Second)(void* self, DWORD a, DWORD b, DWORD c, DWORD d);
};

// The host's side of the soft-synth interfaces.
struct HostTimeConverterSlots {
    HOST_UNKNOWN_SLOTS;
    LONG(STDMETHODCALLTYPE* HostTimeToMilliseconds)(void* self, LONG hostTime);
};

struct HostEventListSlots {
    HOST_UNKNOWN_SLOTS;
    HRESULT(STDMETHODCALLTYPE* Reserved)(void* self);
    HRESULT(STDMETHODCALLTYPE* GetCount)(void* self, LONG* count);
    HRESULT(STDMETHODCALLTYPE* GetEvent)(void* self, LONG index, BYTE* buffer);  // 20 bytes
};

struct ShortMessageListSlots {
    HOST_UNKNOWN_SLOTS;
    HRESULT(STDMETHODCALLTYPE* Reserved)(void* self);
    HRESULT(STDMETHODCALLTYPE* GetCount)(void* self, LONG* count);
    HRESULT(STDMETHODCALLTYPE* GetShortMessage)(void* self, LONG index, ShortMessage* message);
};

#undef HOST_UNKNOWN_SLOTS

// Interface identifiers, as the platform and the adapter publish them.
namespace ids {
inline constexpr GUID unknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr GUID classFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr GUID baseFilter = {0x56A86895, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID aMovieSetup = {0xA3D8CEC0, 0x7E5A, 0x11CF, {0xBB, 0xC5, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x20}};
inline constexpr GUID pin = {0x56A86891, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID memInputPin = {0x56A8689D, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID persistStream = {0x00000109, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr GUID stream = {0x0000000C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr GUID sequentialStream = {0x0C733A30, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};
inline constexpr GUID specifyPropertyPages = {0xB196B28B, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr GUID propertyPage = {0xB196B28D, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr GUID propertyPageSite = {0xB196B28C, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr GUID mediaParamInfo = {0x6D6CBB60, 0xA223, 0x44AA, {0x84, 0x2F, 0xA2, 0xF0, 0x67, 0x50, 0xBE, 0x6D}};
inline constexpr GUID mediaParams = {0x6D6CBB61, 0xA223, 0x44AA, {0x84, 0x2F, 0xA2, 0xF0, 0x67, 0x50, 0xBE, 0x6E}};
inline constexpr GUID mediaSeeking = {0x36B73880, 0xC2C8, 0x11CF, {0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60}};
inline constexpr GUID mediaPosition = {0x56A868B2, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID synthDriver = {0x5BBDF239, 0x3046, 0x4DAA, {0x8A, 0xDD, 0x3B, 0x93, 0x73, 0x54, 0x5B, 0x74}};
inline constexpr GUID synthControl = {0x753B2366, 0x6CD2, 0x4E61, {0x99, 0x9B, 0x91, 0x28, 0xFC, 0xDB, 0x7B, 0xCD}};
inline constexpr GUID hostTimeConverter = {0xFF76F7C3, 0xF166, 0x11D1, {0xA8, 0xE0, 0x00, 0x00, 0xA0, 0x09, 0x0D, 0xAF}};
inline constexpr GUID programNameList = {0xBADA6CF9, 0x77A5, 0x4F48, {0xB6, 0xFA, 0x66, 0x15, 0x4E, 0x4B, 0x16, 0x3B}};
inline constexpr GUID adapterPageLink = {0x4C895721, 0xE623, 0x11D4, {0xA3, 0xEA, 0x00, 0x50, 0xDA, 0x3E, 0xCE, 0xDF}};
inline constexpr GUID effectAuxA = {0xF5011136, 0xC416, 0x48B9, {0x8C, 0x35, 0xE7, 0xC5, 0xF9, 0xAA, 0x6F, 0xDF}};
inline constexpr GUID effectAuxB = {0x970FED79, 0x6DEB, 0x4EC4, {0xA6, 0xEE, 0xF7, 0x2C, 0x6B, 0xA5, 0x45, 0xCC}};
// Media types and time formats.
inline constexpr GUID audioType = {0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID floatSubtype = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID waveFormatEx = {0x05589F81, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr GUID videoType = {0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID mediaTimeFormat = {0x7B785574, 0x8C82, 0x11CF, {0xBC, 0x0C, 0x00, 0xAA, 0x00, 0xAC, 0x74, 0xF6}};
inline constexpr GUID referenceTimeFormat = {0x93AD712B, 0xDAA0, 0x4FFE, {0xBC, 0x81, 0xB0, 0xCE, 0x50, 0x0F, 0xCD, 0xD9}};
}  // namespace ids

}  // namespace host_abi
