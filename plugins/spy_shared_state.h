// A test plug-in's settings and log kept in a file that every process
// loading the plug-in maps, when an environment variable names one
// (AMBRELINK_SPY_SHARED for the spy, AMBRELINK_RECORDER_SHARED for the MIDI
// recorder): a test then configures and reads the plug-in in its own
// process while the one that the host drives lives in a bridge process.
// Without the variable each process keeps its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace spy_shared {

struct Page {
    std::atomic<uint32_t> lock;
    uint32_t generation;  // bumped by every configure
    char settings[2048];
    uint32_t logLength;
    char log[1 << 20];
};

// The page of the file that `variable` names; null without one.
inline Page* mapPage(const char* variable) {
    const char* path = std::getenv(variable);
    if (!path || !*path) return nullptr;
#ifdef _WIN32
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READWRITE, 0, sizeof(Page), nullptr);
    CloseHandle(file);
    if (!mapping) return nullptr;
    void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Page));
    CloseHandle(mapping);
    return static_cast<Page*>(view);
#else
    const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    if (ftruncate(fd, sizeof(Page)) != 0) {
        close(fd);
        return nullptr;
    }
    void* view = mmap(nullptr, sizeof(Page), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    return view == MAP_FAILED ? nullptr : static_cast<Page*>(view);
#endif
}

// The spy's, looked up once.
inline Page* page() {
    static Page* shared = mapPage("AMBRELINK_SPY_SHARED");
    return shared;
}

class Hold {
public:
    explicit Hold(Page* shared) : page(shared) {
        while (page->lock.exchange(1, std::memory_order_acquire)) std::this_thread::yield();
    }
    ~Hold() { page->lock.store(0, std::memory_order_release); }

private:
    Page* page;
};

inline void append(Page* shared, const char* line) {
    Hold hold(shared);
    const size_t length = std::strlen(line);
    if (shared->logLength + length + 1 >= sizeof shared->log) return;
    std::memcpy(shared->log + shared->logLength, line, length);
    shared->log[shared->logLength + length] = '\n';
    shared->logLength += static_cast<uint32_t>(length + 1);
}

inline std::string log(Page* shared) {
    Hold hold(shared);
    return std::string(shared->log, shared->logLength);
}

inline void clearLog(Page* shared) {
    Hold hold(shared);
    shared->logLength = 0;
}

inline void storeSettings(Page* shared, const char* text) {
    Hold hold(shared);
    std::strncpy(shared->settings, text ? text : "", sizeof shared->settings - 1);
    shared->settings[sizeof shared->settings - 1] = 0;
    shared->logLength = 0;
    ++shared->generation;
}

inline std::string settings(Page* shared) {
    Hold hold(shared);
    return shared->settings;
}

}  // namespace spy_shared
