#include "child_process.h"

#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>

namespace ambrelink_catalog {
namespace {

// Quotes one argument by the rules the C runtime splits a command line by.
std::string quoted(const std::string& argument) {
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    return out + "\"";
}

void drain(HANDLE pipe, std::string& output) {
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) || available == 0) return;
        char buffer[4096];
        DWORD got = 0;
        if (!ReadFile(pipe, buffer, available < sizeof buffer ? available : sizeof buffer, &got, nullptr) || got == 0)
            return;
        output.append(buffer, got);
        keepOutputTail(output);
    }
}

// Set once by the probing process, read by the fault filter.
LibraryImage unloadedCodeImage;
const char* unloadedCodeLine = nullptr;

bool inUnloadedCode(const void* address) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    if (!unloadedCodeLine || at < unloadedCodeImage.begin || at >= unloadedCodeImage.end) return false;
    // Asked of the memory, not of the loader, whose lock the faulting
    // thread must not wait for.
    MEMORY_BASIC_INFORMATION memory{};
    if (!VirtualQuery(address, &memory, sizeof memory)) return true;
    return memory.State != MEM_COMMIT || memory.Type != MEM_IMAGE;
}

LONG WINAPI endProcessWithFault(EXCEPTION_POINTERS* fault) {
    if (fault && fault->ExceptionRecord && inUnloadedCode(fault->ExceptionRecord->ExceptionAddress)) {
        // One raw write of a whole line, with a line end before it: the
        // faulting thread may have come in the middle of another thread's
        // output, and a pipe keeps a short write whole, not so a few.
        char line[128];
        DWORD length = 0;
        line[length++] = '\n';
        for (const char* c = unloadedCodeLine; *c && length < sizeof line - 1; ++c) line[length++] = *c;
        line[length++] = '\n';
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, length, &written, nullptr);
    }
    TerminateProcess(GetCurrentProcess(), fault && fault->ExceptionRecord ? fault->ExceptionRecord->ExceptionCode : 1);
    return EXCEPTION_CONTINUE_SEARCH;
}

// A job that ends every process in it when it is closed, so that nothing a
// probed plug-in starts outlives the probe.
HANDLE jobForChild(HANDLE process) {
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    if (!job) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
        !AssignProcessToJobObject(job, process)) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

}  // namespace

int threadsInThisProcess() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    int count = 0;
    THREADENTRY32 thread{};
    thread.dwSize = sizeof thread;
    for (BOOL more = Thread32First(snapshot, &thread); more; more = Thread32Next(snapshot, &thread))
        if (thread.th32OwnerProcessID == GetCurrentProcessId()) ++count;
    CloseHandle(snapshot);
    return count;
}

LibraryImage libraryImageHolding(const void* address) {
    HMODULE module = nullptr;
    if (!address || !GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                        static_cast<LPCSTR>(address), &module))
        return {};
    if (module == GetModuleHandleA(nullptr)) return {};  // the program's own
    // The loader keeps the image's headers mapped as the file has them.
    const auto* base = reinterpret_cast<const unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const uintptr_t begin = reinterpret_cast<uintptr_t>(base);
    return {begin, begin + nt->OptionalHeader.SizeOfImage};
}

int threadsStartedIn(const LibraryImage& image) {
    if (image.begin == image.end) return 0;
    // ntdll's thread query, declared here: the import library does not
    // always have it. Class 9 is the thread's Win32 start address.
    using QueryThread = LONG(WINAPI*)(HANDLE, ULONG, void*, ULONG, ULONG*);
    constexpr ULONG threadStartAddress = 9;
    const auto query = reinterpret_cast<QueryThread>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationThread")));
    if (!query) return 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    int count = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != GetCurrentProcessId()) continue;
        HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID);
        if (!thread) continue;
        void* start = nullptr;
        if (query(thread, threadStartAddress, &start, sizeof start, nullptr) >= 0) {
            const uintptr_t at = reinterpret_cast<uintptr_t>(start);
            count += at >= image.begin && at < image.end;
        }
        CloseHandle(thread);
    }
    CloseHandle(snapshot);
    return count;
}

void makeUnhandledFaultsEndTheProcess() { SetUnhandledExceptionFilter(endProcessWithFault); }

void sayWhenFaultsAreInUnloadedCode(const LibraryImage& image, const char* line) {
    unloadedCodeImage = image;
    unloadedCodeLine = line;
}

std::string thisProgramPath() {
    char path[MAX_PATH * 2] = {};
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    return std::string(path, length);
}

ChildRun runChild(const std::string& program, const std::vector<std::string>& arguments, int timeoutSeconds,
                  ChildErrors errors, const std::atomic<bool>* cancel) {
    ChildRun run;
    std::string commandLine = quoted(program);
    for (const std::string& argument : arguments) commandLine.append(" ").append(quoted(argument));

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return run;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    HANDLE discard = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = errors == ChildErrors::Discard && discard != INVALID_HANDLE_VALUE ? discard : writeEnd;
    PROCESS_INFORMATION process{};
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    // Started suspended, so that it is in its job before it can start anything.
    BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW | CREATE_SUSPENDED,
                                  nullptr, nullptr, &startup, &process);
    CloseHandle(writeEnd);
    if (discard != INVALID_HANDLE_VALUE) CloseHandle(discard);
    if (!started) {
        CloseHandle(readEnd);
        return run;
    }
    HANDLE job = jobForChild(process.hProcess);
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);

    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeoutSeconds) * 1000;
    bool ended = false;
    bool cancelled = false;
    while (!ended) {
        drain(readEnd, run.output);
        if (GetTickCount64() >= deadline) break;
        if (cancel && cancel->load()) {
            cancelled = true;
            break;
        }
        ended = WaitForSingleObject(process.hProcess, 20) == WAIT_OBJECT_0;
    }
    if (!ended) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, 5000);
        run.end = cancelled ? ChildRun::End::Cancelled : ChildRun::End::TimedOut;
    } else {
        drain(readEnd, run.output);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        // Exception codes (0xC0000005 and the like) end a program that crashed.
        if (code >= 0xC0000000u) {
            char text[64];
            std::snprintf(text, sizeof text, "exception 0x%08lX", static_cast<unsigned long>(code));
            run.end = ChildRun::End::Crashed;
            run.crash = text;
        } else {
            run.end = ChildRun::End::Exited;
            run.exitCode = static_cast<int>(code);
        }
    }
    // Anything it left running.
    if (job) {
        TerminateJobObject(job, 1);
        CloseHandle(job);
    }
    CloseHandle(process.hProcess);
    CloseHandle(readEnd);
    return run;
}

}  // namespace ambrelink_catalog
