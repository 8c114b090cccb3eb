// PatchNameList: a title and a numbered list of names, filled once by the
// filter and then handed to the host, which reads it through
// IProgramNameList and releases it when done. It keeps no link to the
// filter or the plug-in.
#pragma once

#include <windows.h>

#include <cstdint>

#include "synth/synth_interfaces.h"

namespace ambrelink {

class PatchNameList final : public IProgramNameList {
public:
    // Bytes of each name buffer, the terminating NUL included.
    static constexpr int32_t nameBytes = 256;

    // A list with `count` empty entries (a negative count makes none), or
    // null when memory ran out. Its reference count starts at 0.
    static PatchNameList* create(const char* title, int32_t count);

    // Copies at most nameBytes - 1 characters of `text` into entry `index`.
    void setName(int32_t index, const char* text);

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP GetTitle(char* buffer, LONG size) override;
    STDMETHODIMP GetCount(LONG* count) override;
    STDMETHODIMP GetName(LONG index, char* buffer, LONG size) override;
    STDMETHODIMP GetEntryCount(LONG* count) override;
    STDMETHODIMP GetFirstPosition(void** position) override;
    STDMETHODIMP GetNext(void** position, LONG* index, char* buffer, LONG size) override;
    STDMETHODIMP GetNameByKey(LONG index, char* buffer, LONG size) override;

    virtual ~PatchNameList();

private:
    PatchNameList();
    bool hasEntry(LONG index) const { return index >= 0 && index < entryCount; }
    void copyName(LONG index, char* buffer, LONG size) const;

    LONG references = 0;
    char* title = nullptr;
    char (*names)[nameBytes] = nullptr;  // entryCount buffers, all zero until named
    int32_t entryCount = 0;
};

}  // namespace ambrelink
