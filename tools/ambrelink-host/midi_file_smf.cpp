// Standard MIDI files through libsmf, natively. libsmf 1.3 reads past the
// end of a truncated file (a heap overflow under AddressSanitizer) and
// aborts on a song past 2^31 ticks (its tick count overflows), so our own
// reader checks the file's structure and length first and libsmf sees only
// files that pass. The library reports its complaints through GLib's log; they
// are collected into the error message instead of going to the terminal.
// smf.h includes glib.h inside its extern "C" block: GLib goes first.
#include <glib.h>
#include <smf.h>

#include "midi_song.h"

namespace ambrelink_host {
namespace {

void collectMessage(const gchar*, GLogLevelFlags, const gchar* message, gpointer collected) {
    auto* text = static_cast<std::string*>(collected);
    if (text->empty() && message) *text = message;
}

}  // namespace

bool readMidiFileSmf(const std::string& path, MidiSong& song, std::string& error) {
    MidiSong checked;
    if (!readMidiFileOwn(path, checked, error)) return false;
    std::string complaint;
    const GLogFunc previous = g_log_set_default_handler(collectMessage, &complaint);
    smf_t* smf = smf_load(path.c_str());
    g_log_set_default_handler(previous, nullptr);
    if (!smf) {
        error = path + ": not a standard MIDI file" + (complaint.empty() ? "" : " (" + complaint + ")");
        return false;
    }
    if (smf->ppqn <= 0 || smf->frames_per_second != 0) {
        smf_delete(smf);
        error = path + ": not a standard MIDI file (SMPTE time division is not supported)";
        return false;
    }
    std::vector<RawMidiEvent> events;
    while (smf_event_t* event = smf_get_next_event(smf)) {
        if (!event->midi_buffer || event->midi_buffer_length <= 0) continue;
        RawMidiEvent raw;
        raw.tick = event->time_pulses;
        const uint8_t* bytes = event->midi_buffer;
        if (bytes[0] == 0xFF && event->midi_buffer_length >= 2) {
            // libsmf keeps the meta event's length field: skip it.
            raw.bytes = {0xFF, bytes[1]};
            int at = 2;
            while (at < event->midi_buffer_length && (bytes[at] & 0x80)) ++at;
            for (++at; at < event->midi_buffer_length; ++at) raw.bytes.push_back(bytes[at]);
        } else {
            raw.bytes.assign(bytes, bytes + event->midi_buffer_length);
        }
        events.push_back(std::move(raw));
    }
    song = MidiSong::fromEvents(smf->ppqn, events);
    smf_delete(smf);
    return true;
}

}  // namespace ambrelink_host
