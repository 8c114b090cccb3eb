// Linked into every test program of the sanitizer build: leaks the leak
// checker is told to expect.
// - A plug-in that crashed is abandoned as it is: it gets no effClose, so
//   what it allocated is never freed. That is what the host means to do,
//   and our plug-ins that fault on purpose show it.
// - The ZynAddSubFX plug-ins never free the AEffect record (128 bytes) and
//   the 16-byte object it points to, both allocated in their entry
//   function: their effClose leaves them. That is theirs to fix, not ours.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() {
    return "leak:faulting_plugins.cpp\n"
           "leak:/usr/lib/vst/Zyn\n";
}
#endif
