/*
 * Builds a COM list of fixed-size names under one title and serves it to the host. create
 * allocates all storage up front and setName fills the entries. The host then reads by index, or
 * by walking a position from GetFirstPosition through GetNext; both routes check the index with
 * hasEntry and end in copyName. Nothing here takes a lock and only the reference count changes
 * atomically, so the names must be filled in before the list is shared.
 */
#include "synth/patch_name_list.h"

#include "catalog/library_state.h"

#include <cstring>
#include <new>

namespace ambrelink {
namespace {

// Positions are index + 1, so that a null position means none; a position
// of entryCount + 1 is past the last entry.
void* positionOf(LONG index) { return reinterpret_cast<void*>(static_cast<uintptr_t>(index) + 1); }
// Undoes positionOf: entry 0 travels as 1, entry 4 as 5. The pointer comes back from the caller,
// so the result needs a hasEntry check before use.
LONG indexAt(void* position) { return static_cast<LONG>(reinterpret_cast<uintptr_t>(position) - 1); }

}  // namespace

PatchNameList* PatchNameList::create(const char* title, int32_t count) {
    if (count < 0) count = 0;
    if (!title) title = "";
    PatchNameList* list = new (std::nothrow) PatchNameList();
    if (!list) return nullptr;
    const size_t titleLength = std::strlen(title);
    list->title = new (std::nothrow) char[titleLength + 1];
    // The empty parentheses zero the buffers, so an entry that was never named reads as an empty
    // string.
    list->names = count ? new (std::nothrow) char[count][nameBytes]() : nullptr;
    // A half-built list can go through the destructor: delete[] accepts null, and objectDestroyed
    // balances the constructor's objectCreated.
    if (!list->title || (count && !list->names)) {
        delete list;
        return nullptr;
    }
    std::memcpy(list->title, title, titleLength + 1);
    list->entryCount = count;
    return list;
}

// A host may keep a list after it let go of the filter: the library's code
// must stay loaded for it as for the filter.
PatchNameList::PatchNameList() { objectCreated(); }

PatchNameList::~PatchNameList() {
    delete[] title;
    delete[] names;
    objectDestroyed();
}

void PatchNameList::setName(int32_t index, const char* text) {
    if (!hasEntry(index) || !text) return;
    const size_t length = strnlen(text, nameBytes - 1);
    std::memcpy(names[index], text, length);
    names[index][length] = '\0';
}

STDMETHODIMP PatchNameList::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IProgramNameListLegacy) ||
        IsEqualGUID(iid, IID_IProgramNameList)) {
        *object = static_cast<IProgramNameList*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) PatchNameList::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&references)); }

STDMETHODIMP_(ULONG) PatchNameList::Release() {
    const LONG left = InterlockedDecrement(&references);
    // The count starts at 0, so the creator must take a reference before the first Release;
    // otherwise the count drops to -1 and the list is never freed.
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

STDMETHODIMP PatchNameList::GetTitle(char* buffer, LONG size) {
    if (!buffer) return E_POINTER;
    if (size > 0) {
        std::memset(buffer, 0, static_cast<size_t>(size));
        // A title that does not fit is left out, not cut.
        const size_t length = std::strlen(title);
        // Strictly less, so that a zero byte from the memset remains as terminator: a title of 5
        // characters needs a size of 6.
        if (length < static_cast<size_t>(size)) std::memcpy(buffer, title, length);
    }
    return S_OK;
}

STDMETHODIMP PatchNameList::GetCount(LONG* count) {
    if (!count) return E_POINTER;
    *count = entryCount;
    return S_OK;
}

STDMETHODIMP PatchNameList::GetEntryCount(LONG* count) { return GetCount(count); }

void PatchNameList::copyName(LONG index, char* buffer, LONG size) const {
    if (size < 1) return;
    // Cut to size - 1 characters, the rest of the buffer zero.
    const size_t room = static_cast<size_t>(size) - 1;
    // With size 4 and the name "Piano", room is 3: "Pia" is copied and the fourth byte becomes the
    // NUL.
    const size_t length = strnlen(names[index], room < nameBytes ? room : nameBytes);
    std::memcpy(buffer, names[index], length);
    std::memset(buffer + length, 0, static_cast<size_t>(size) - length);
}

STDMETHODIMP PatchNameList::GetName(LONG index, char* buffer, LONG size) {
    if (!buffer) return E_POINTER;
    if (!hasEntry(index)) return E_INVALIDARG;
    copyName(index, buffer, size);
    return S_OK;
}

STDMETHODIMP PatchNameList::GetFirstPosition(void** position) {
    if (!position) return E_POINTER;
    *position = positionOf(0);
    return S_OK;
}

// The position advances only when a name was delivered, so calls at the end keep returning
// S_FALSE. With two entries it runs 1, 2, 3, and 3 means index 2, which hasEntry refuses.
STDMETHODIMP PatchNameList::GetNext(void** position, LONG* index, char* buffer, LONG size) {
    if (!buffer || !position) return E_POINTER;
    if (!*position) return S_FALSE;
    const LONG at = indexAt(*position);
    if (!hasEntry(at)) return S_FALSE;
    if (index) *index = at;
    copyName(at, buffer, size);
    *position = positionOf(at + 1);
    return S_OK;
}

// The key is the plain index; unlike GetName, an index out of range gives S_FALSE, not an error.
STDMETHODIMP PatchNameList::GetNameByKey(LONG index, char* buffer, LONG size) {
    if (!buffer) return E_POINTER;
    if (!hasEntry(index)) return S_FALSE;
    copyName(index, buffer, size);
    return S_OK;
}

}  // namespace ambrelink
