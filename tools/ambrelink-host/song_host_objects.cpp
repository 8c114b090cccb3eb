/*
 * Gives the filter COM views of a song: a clock that turns ticks into milliseconds, and two lists
 * read by count and then by index. The caller fills a list before handing it over, through addNote
 * for notes or directly through the public vectors. The lists copy records out, so the filter
 * holds no pointer into them.
 */
#include "song_host_objects.h"

#include <cmath>

namespace ambrelink_host {

using namespace ambrelink;

STDMETHODIMP SongClock::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IHostTimeConverter)) {
        *object = static_cast<IHostTimeConverter*>(this);
        // The clock keeps a real count, so a successful query adds the reference that the caller
        // later releases.
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

LONG STDMETHODCALLTYPE SongClock::HostTimeToMilliseconds(LONG hostTime) {
    const double milliseconds = std::round(song.secondsAt(hostTime) * 1000.0);
    // Clamped before the cast, since converting a double outside LONG's range is undefined. Within
    // it, 1.2346 seconds gives 1235.
    if (milliseconds >= 2147483647.0) return 2147483647;
    if (milliseconds <= -2147483647.0) return -2147483647;
    return static_cast<LONG>(milliseconds);
}

STDMETHODIMP EventBatch::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualGUID(iid, IID_IUnknown)) {
        *object = static_cast<IUnknown*>(this);
        // No AddRef is needed: this object's count is a fixed answer that Release never lowers.
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP EventBatch::GetCount(LONG* count) {
    if (!count) return E_POINTER;
    *count = static_cast<LONG>(events.size());
    return S_OK;
}

STDMETHODIMP EventBatch::GetEvent(LONG index, BYTE* buffer) {
    if (!buffer) return E_POINTER;
    // With three events the valid indexes are 0 to 2; an empty batch refuses every index.
    if (index < 0 || index >= static_cast<LONG>(events.size())) return E_INVALIDARG;
    events[static_cast<size_t>(index)].toBytes(buffer);
    return S_OK;
}

void EventBatch::addNote(const SongNote& note) {
    HostEventRecord record;
    record.time = static_cast<int32_t>(note.tick);
    record.kind = hostEventNote;
    record.channel = note.channel;
    record.data[0] = note.key;
    record.data[1] = note.velocity;
    // A length above 0x7FFFFFFF is capped, as it would not fit the record's signed 32-bit field.
    record.setInt32At(13, static_cast<int32_t>(note.lengthTicks > 0x7FFFFFFF ? 0x7FFFFFFF : note.lengthTicks));
    events.push_back(record);
}

STDMETHODIMP MessageBatch::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualGUID(iid, IID_IUnknown)) {
        *object = static_cast<IUnknown*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP MessageBatch::GetCount(LONG* count) {
    if (!count) return E_POINTER;
    *count = static_cast<LONG>(messages.size());
    return S_OK;
}

STDMETHODIMP MessageBatch::GetShortMessage(LONG index, ShortMessageRecord* message) {
    if (!message) return E_POINTER;
    if (index < 0 || index >= static_cast<LONG>(messages.size())) return E_INVALIDARG;
    *message = messages[static_cast<size_t>(index)];
    return S_OK;
}

}  // namespace ambrelink_host
