// The MIDI recorder plug-in's extra exports, for the tests that drive it.
// Its log has one line per call: "events N" then "midi OFFSET ST D1 D2" (hex
// bytes) for each event of a list, "process FRAMES", "param INDEX VALUE",
// "program N" (only when the program changes).
#pragma once

extern "C" {
typedef const char* (*RecorderLogProc)();
typedef void (*RecorderClearProc)();
}
