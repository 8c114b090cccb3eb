// The host-side objects the render command hands the filter's soft-synth
// interfaces: its clock (host time is the song's tick), and the batches of
// timed events and short messages. They live on the caller's stack for the
// length of each call, so their reference counts never free them.
#pragma once

#include "synth/synth_interfaces.h"

#include <vector>

#include "midi_song.h"

namespace ambrelink_host {

class SongClock : public ambrelink::IHostTimeConverter {
public:
    explicit SongClock(const MidiSong& song) : song(song) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references)); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(InterlockedDecrement(&references)); }
    // A tick, through the song's tempo map, in milliseconds.
    LONG STDMETHODCALLTYPE HostTimeToMilliseconds(LONG hostTime) override;

    LONG references = 1;  // the render command's own

private:
    const MidiSong& song;
};

class EventBatch : public ambrelink::IHostEventList {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Reserved() override { return E_NOTIMPL; }
    STDMETHODIMP GetCount(LONG* count) override;
    STDMETHODIMP GetEvent(LONG index, BYTE* buffer) override;

    // A note with its length, in ticks.
    void addNote(const SongNote& note);
    std::vector<ambrelink::HostEventRecord> events;
};

class MessageBatch : public ambrelink::IShortMessageList {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Reserved() override { return E_NOTIMPL; }
    STDMETHODIMP GetCount(LONG* count) override;
    STDMETHODIMP GetShortMessage(LONG index, ambrelink::ShortMessageRecord* message) override;

    std::vector<ambrelink::ShortMessageRecord> messages;
};

}  // namespace ambrelink_host
