// The spy plug-in's extra exports, for the tests that drive it. Tests look
// them up by these names in the spy's library.
#pragma once

#include <stdint.h>

extern "C" {
// Resets every setting and clears the log, then applies space-separated
// settings: identify=<answer to effIdentify>, replacing=0|1, chunks=0|1,
// programs=N, params=N, inputs=N, outputs=N, longname=0|1 (program 1's name
// fills the 64-byte buffer without an end), askinentry=0|1 (ask the host
// from inside the entry function), chunksize=N (its chunk's size and its
// answer to effGetChunk; 12 bytes "spy-state-12" by default, a repeating
// alphabet for other sizes, none for negative ones), nullchunk=0|1 (hand out
// a null chunk pointer), editor=0|1 (declare an editor: on Windows a small
// window inside the one effEditOpen gives, whose size and place at that
// moment are logged), nodisplay=0|1 (no value texts), longtexts=0|1
// (program names, parameter names, labels and values of 100 characters), paramnames=0|1|2
// (parameter names "P<n>", none written, or 64 bytes without an end),
// processsleep=MS (each processing call sleeps that long first),
// askinprocess=OPCODE (each processing call asks the host that first; for
// audioMasterGetTime the record's rate, tempo and metre are logged),
// automateinset=0|1 (setParameter sends audioMasterAutomate),
// everychannel=0|1 (processing doubles every channel, not only two),
// keepchunk=0|1 (effSetChunk keeps the chunk, effGetChunk gives it back). Takes
// effect at the next entry call. With AMBRELINK_SPY_SHARED naming a file,
// the settings and the log are shared by every process that loads the spy
// (spy_shared_state.h).
typedef void (*SpyConfigureProc)(const char* settings);
// Everything recorded since the last configure or clear, one line each.
typedef const char* (*SpyLogProc)();
typedef void (*SpyClearLogProc)();
// Sends a request to the host with the live record; -1 without one.
typedef intptr_t (*SpyAskHostProc)(int32_t opcode, int32_t index, intptr_t value);
// A function the next processing call (either kind) runs instead of
// processing, once; it may unload the plug-in, as the spy touches nothing
// of itself afterwards.
typedef void (*SpyProcessHookProc)(void* context);
typedef void (*SpySetProcessHookProc)(SpyProcessHookProc hook, void* context);
// A function the next request with this opcode runs, once, after it is
// logged and before it is answered; "request hook returned" is logged when
// it returns. It may wait for other threads: the spy holds no lock then.
// The first thread to make that request runs it.
typedef void (*SpySetRequestHookProc)(int32_t opcode, SpyProcessHookProc hook, void* context);
}
