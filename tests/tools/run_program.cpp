#include "run_program.h"

#include <gtest/gtest.h>

#include "test_paths.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#include <cstdio>
#endif

namespace tools_test {

std::string hostProgramPath() {
#ifdef _WIN32
    return testing_support::buildPath("tools/ambrelink-host.exe");
#else
    return testing_support::buildPath("tools/ambrelink-host");
#endif
}

#ifdef _WIN32

namespace {

// Quotes one argument by the rules the C runtime uses to split a command line.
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

std::wstring wideText(const std::string& utf8) {
    const int count = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(count > 0 ? count : 1), L'\0');
    if (count > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), count);
    wide.resize(wide.size() - 1);
    return wide;
}

}  // namespace

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments) {
    ProgramRun run;
    std::string commandLine = quoted(program);
    for (const std::string& argument : arguments) commandLine.append(" ").append(quoted(argument));

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return run;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    // UTF-16, so that arguments the ANSI code page cannot hold arrive whole.
    std::wstring mutableLine = wideText(commandLine);
    BOOL started = CreateProcessW(nullptr, mutableLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                  &startup, &process);
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        run.output = std::string("cannot start ").append(program);
        return run;
    }
    // Read until the program has ended and the pipe holds nothing more. The
    // end of the pipe alone is no sign: a process the program starts in
    // turn (Wine starts its desktop process for the first program that needs
    // one) may inherit the write end and keep it open.
    char buffer[4096];
    for (;;) {
        bool ended = WaitForSingleObject(process.hProcess, 20) == WAIT_OBJECT_0;
        DWORD available = 0;
        while (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
            DWORD got = 0;
            if (!ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) || got == 0) break;
            run.output.append(buffer, got);
        }
        if (ended) break;
    }
    CloseHandle(readEnd);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    run.exitCode = static_cast<int>(code);
    run.crashed = code >= 0xC0000000u;  // an unhandled exception's status
    return run;
}

#else

namespace {

std::string quoted(const std::string& argument) {
    std::string out = "'";
    for (char c : argument) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments) {
    ProgramRun run;
    std::string commandLine = quoted(program);
    for (const std::string& argument : arguments) commandLine.append(" ").append(quoted(argument));
    commandLine += " 2>&1";
    FILE* pipe = popen(commandLine.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, got);
    int status = pclose(pipe);
    if (WIFEXITED(status)) {
        run.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        run.crashed = true;
    }
    // ASan and UBSan report a fault and then exit with status 1; count that
    // as a crash too.
    if (run.output.find("Sanitizer") != std::string::npos || run.output.find("runtime error:") != std::string::npos)
        run.crashed = true;
    return run;
}

#endif

ProgramRun runProcessCommand(const std::string& plugin, const std::string& in, const std::string& out,
                             const std::vector<std::string>& extra) {
    std::vector<std::string> arguments{"process", "--plugin", plugin};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    arguments.push_back(in);
    arguments.push_back(out);
    ProgramRun run = runProgram(hostProgramPath(), arguments);
    EXPECT_FALSE(run.crashed) << run.output;
    return run;
}

}  // namespace tools_test
