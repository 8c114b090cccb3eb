// Keeps the stand-in registry in a file between runs, so that separate
// programs (the catalogue tool, regsvr32's stand-in, the host) share one
// catalogue as processes share the registry on Windows. The environment
// variable AMBRELINK_REGISTRY names the file; without it the registry lives
// only as long as the process.
//
// The file is read at the first registry call. It is written back when the
// process ends normally and at RegFlushKey, and only if something changed.
// Writing is atomic: the tree goes into a new file beside the old one, which
// is then renamed over it, so a crash leaves either the old file or the new
// one, never half of one. A process that crashes loses what it changed since
// its last flush.
//
// Several processes may change the registry at the same time, and every
// one's changes last: a process writes only under an exclusive lock (flock)
// on the file's lock file (the file's name with ".lock" after it), reads the
// file again under it and puts its own changes since its last reading or
// writing (values set or removed, keys made or deleted) on top of what the
// file holds, then takes the result as its own registry. A program that
// must read, decide and write as one step (choose a name no other entry
// has, say) holds the lock around all three with beginRegistryFileUpdate.
// Volatile keys (REG_OPTION_VOLATILE) are never written.
//
// The format is text, one line per key and per value, and a closing line,
// so that a file cut short reads as damaged, not as a smaller registry:
//   ambrelink-registry 2
//   key HKLM Software\Corvantic\Ambrelink
//   value BankPath 1 433a5c00
//   end
// A value line belongs to the key above it: its name ("@" for the default
// value), its registry type in decimal and its bytes in hex, or, for a
// string with one terminating zero, its text in quotes:
//   value FullName 1 "Plate%20Reverb"
// Names and texts are written with %XX for any byte outside "!" to "~" and
// for "%", "\", a quote and a lone "@".
#include "registry_tree.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace compat_registry {

Tree& tree() {
    static Tree* const theTree = new Tree;  // never destroyed: the exit-time save still needs it
    return *theTree;
}

namespace {

constexpr char header[] = "ambrelink-registry 2";
constexpr char closingLine[] = "end";
// Files written before the closing line was added are read without it.
constexpr char headerWithoutClosingLine[] = "ambrelink-registry 1";

struct FileState {
    bool looked = false;     // AMBRELINK_REGISTRY was read
    std::string path;        // empty: no file
    bool damaged = false;    // the file could not be read: never overwrite it
    bool dirty = false;
    // The roots as this process last read or wrote the file: what it has
    // changed since is the difference to the tree.
    std::shared_ptr<KeyNode> baseMachine = std::make_shared<KeyNode>();
    std::shared_ptr<KeyNode> baseUser = std::make_shared<KeyNode>();
    int lockDescriptor = -1;
    int lockDepth = 0;
};
FileState file;

std::string encodeName(const std::string& name, bool isKeyPart) {
    if (!isKeyPart && name.empty()) return "@";
    std::string out;
    for (unsigned char c : name) {
        bool plain = c > ' ' && c <= '~' && c != '%' && c != '\\' && c != '"';
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    if (!isKeyPart && out == "@") out = "%40";
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool decodeName(const std::string& text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size()) return false;
        int high = hexDigit(text[i + 1]);
        int low = hexDigit(text[i + 2]);
        if (high < 0 || low < 0) return false;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return true;
}

// A string that reads back the same from its text: one zero, at the end.
bool isPlainString(const Value& value) {
    if (value.type != REG_SZ || value.data.empty() || value.data.back() != 0) return false;
    return std::find(value.data.begin(), value.data.end() - 1, BYTE{0}) == value.data.end() - 1;
}

void writeKey(std::ostream& out, const char* root, const std::string& path, const KeyNode& node) {
    out << "key " << root;
    if (!path.empty()) out << ' ' << path;
    out << '\n';
    for (const auto& [name, value] : node.values) {
        out << "value " << encodeName(name, false) << ' ' << value.type << ' ';
        if (isPlainString(value)) {
            out << '"' << encodeName(std::string(value.data.begin(), value.data.end() - 1), true) << "\"\n";
            continue;
        }
        static const char digits[] = "0123456789abcdef";
        for (BYTE b : value.data) out << digits[b >> 4] << digits[b & 15];
        out << '\n';
    }
    for (const auto& [name, child] : node.subKeys) {
        if (child->isVolatile) continue;
        std::string childPath = path.empty() ? encodeName(name, true) : path + "\\" + encodeName(name, true);
        writeKey(out, root, childPath, *child);
    }
}

// Reads the file into fresh roots; false with the line number on any fault.
bool parse(std::istream& in, std::shared_ptr<KeyNode>& machine, std::shared_ptr<KeyNode>& user, int& lineNumber) {
    std::string line;
    lineNumber = 1;
    if (!std::getline(in, line) || (line != header && line != headerWithoutClosingLine)) return false;
    const bool closed = line == header;
    bool ended = false;
    machine = std::make_shared<KeyNode>();
    user = std::make_shared<KeyNode>();
    KeyNode* current = nullptr;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (ended) return false;  // nothing follows the closing line
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (closed && line == closingLine) {
            ended = true;
        } else if (kind == "key") {
            std::string root, path, extra;
            words >> root >> path >> extra;
            if (!extra.empty()) return false;
            KeyNode* node = root == "HKLM" ? machine.get() : root == "HKCU" ? user.get() : nullptr;
            if (!node) return false;
            size_t start = 0;
            while (!path.empty() && start <= path.size()) {
                size_t end = path.find('\\', start);
                if (end == std::string::npos) end = path.size();
                std::string part;
                if (end == start || !decodeName(path.substr(start, end - start), part)) return false;
                auto& child = node->subKeys[part];
                if (!child) child = std::make_shared<KeyNode>();
                node = child.get();
                start = end + 1;
            }
            current = node;
        } else if (kind == "value") {
            std::string encodedName, typeText, hex, extra;
            words >> encodedName >> typeText >> hex >> extra;
            if (!current || encodedName.empty() || typeText.empty() || !extra.empty()) return false;
            std::string name;
            if (encodedName != "@" && !decodeName(encodedName, name)) return false;
            char* end = nullptr;
            errno = 0;
            unsigned long type = std::strtoul(typeText.c_str(), &end, 10);
            if (errno || *end || type > 0xFFFFFFFFul) return false;
            Value value{static_cast<DWORD>(type), {}};
            if (hex.size() >= 2 && hex.front() == '"' && hex.back() == '"') {
                std::string text;
                if (!decodeName(hex.substr(1, hex.size() - 2), text)) return false;
                value.data.assign(text.begin(), text.end());
                value.data.push_back(0);
                current->values[name] = std::move(value);
                continue;
            }
            if (hex.size() % 2) return false;
            value.data.reserve(hex.size() / 2);
            for (size_t i = 0; i < hex.size(); i += 2) {
                int high = hexDigit(hex[i]);
                int low = hexDigit(hex[i + 1]);
                if (high < 0 || low < 0) return false;
                value.data.push_back(static_cast<BYTE>(high * 16 + low));
            }
            current->values[name] = std::move(value);
        } else if (!kind.empty()) {
            return false;
        }
    }
    return in.eof() && (ended || !closed);
}

void complain(const std::string& what) {
    std::fprintf(stderr, "ambrelink: %s\n", what.c_str());
}

bool writeAll(int descriptor, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t written = ::write(descriptor, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

void saveAtExit() {
    std::lock_guard<std::recursive_mutex> guard(tree().lock);
    flushFile();
}

enum class FileRead { Read, Absent, Damaged };

// Reads the file into fresh roots; on damage, `problem` says what is wrong.
FileRead readFile(std::shared_ptr<KeyNode>& machine, std::shared_ptr<KeyNode>& user, std::string& problem) {
    std::FILE* opened = std::fopen(file.path.c_str(), "rb");
    if (!opened) {
        if (errno == ENOENT) {
            machine = std::make_shared<KeyNode>();
            user = std::make_shared<KeyNode>();
            return FileRead::Absent;
        }
        problem = "cannot read the registry file " + file.path + " (" + std::strerror(errno) + ")";
        return FileRead::Damaged;
    }
    std::string contents;
    char chunk[65536];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, opened)) > 0;) contents.append(chunk, got);
    bool readFailed = std::ferror(opened) != 0;
    std::fclose(opened);
    std::istringstream in(contents);
    int lineNumber = 0;
    if (readFailed || !parse(in, machine, user, lineNumber)) {
        problem = "the registry file " + file.path + " is damaged at line " + std::to_string(lineNumber);
        return FileRead::Damaged;
    }
    return FileRead::Read;
}

bool lockFile() {
    if (file.lockDepth > 0) {
        ++file.lockDepth;
        return true;
    }
    const std::string lockPath = file.path + ".lock";
    int descriptor = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor < 0) return false;
    int locked;
    while ((locked = ::flock(descriptor, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
        ::close(descriptor);
        return false;
    }
    file.lockDescriptor = descriptor;
    file.lockDepth = 1;
    return true;
}

void unlockFile() {
    if (file.lockDepth == 0 || --file.lockDepth > 0) return;
    ::flock(file.lockDescriptor, LOCK_UN);
    ::close(file.lockDescriptor);
    file.lockDescriptor = -1;
}

// Under the lock: makes the tree the file's contents with this process's
// changes on top, and the file's contents the new base.
bool catchUpWithFile(std::string& problem) {
    std::shared_ptr<KeyNode> machine, user;
    if (readFile(machine, user, problem) == FileRead::Damaged) return false;
    Tree& current = tree();
    syncTree(*current.localMachine, *mergeTrees(file.baseMachine.get(), *current.localMachine, machine.get()));
    syncTree(*current.currentUser, *mergeTrees(file.baseUser.get(), *current.currentUser, user.get()));
    file.baseMachine = machine;
    file.baseUser = user;
    return true;
}

}  // namespace

void useFile() {
    if (file.looked) return;
    file.looked = true;
    const char* named = std::getenv("AMBRELINK_REGISTRY");
    if (!named || !*named) return;
    file.path = named;
    std::atexit(saveAtExit);
    std::shared_ptr<KeyNode> machine, user;
    std::string problem;
    const FileRead read = readFile(machine, user, problem);
    if (read == FileRead::Damaged) {
        complain(problem + "; this run starts from an empty registry and leaves the file alone");
        file.damaged = true;
        return;
    }
    if (read == FileRead::Absent) return;  // a first run: the file is made at the first save
    Tree& current = tree();
    current.localMachine = machine;
    current.currentUser = user;
    file.baseMachine = copyTree(*machine);
    file.baseUser = copyTree(*user);
}

void changed() { file.dirty = true; }

bool flushFile() {
    if (file.path.empty()) return true;
    if (file.damaged) return false;
    if (!file.dirty) return true;
    if (!lockFile()) {
        complain("cannot write the registry file " + file.path + " (its lock file: " + std::strerror(errno) +
                 "); its last saved state is kept");
        return false;
    }
    std::string problem;
    if (!catchUpWithFile(problem)) {
        complain(problem + "; it is left alone");
        unlockFile();
        return false;
    }
    std::ostringstream text;
    text << header << '\n';
    writeKey(text, "HKLM", "", *tree().localMachine);
    writeKey(text, "HKCU", "", *tree().currentUser);
    text << closingLine << '\n';

    std::string temporary = file.path + ".new-" + std::to_string(::getpid());
    int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool written = descriptor >= 0 && writeAll(descriptor, text.str()) && ::fsync(descriptor) == 0;
    int writeError = errno;
    if (descriptor >= 0 && ::close(descriptor) != 0 && written) {
        written = false;
        writeError = errno;
    }
    if (written && std::rename(temporary.c_str(), file.path.c_str()) == 0) {
        // What was written is the base the next changes are told from.
        file.baseMachine = copyTree(*tree().localMachine);
        file.baseUser = copyTree(*tree().currentUser);
        file.dirty = false;
        unlockFile();
        return true;
    }
    if (!written) errno = writeError;
    complain("cannot write the registry file " + file.path + " (" + std::strerror(errno) + "); its last saved state is kept");
    ::unlink(temporary.c_str());
    unlockFile();
    return false;
}

}  // namespace compat_registry

namespace compat {

bool beginRegistryFileUpdate(std::string& error) {
    using namespace compat_registry;
    std::lock_guard<std::recursive_mutex> guard(tree().lock);
    useFile();
    if (file.path.empty()) return true;
    if (file.damaged) {
        error = "the registry file " + file.path + " is damaged; it is left alone";
        return false;
    }
    if (!lockFile()) {  // fails only as the outermost: the matching end then has nothing to give back
        error = "cannot lock the registry file " + file.path + " (" + std::strerror(errno) + ")";
        return false;
    }
    if (file.lockDepth == 1 && !catchUpWithFile(error)) return false;
    return true;
}

void endRegistryFileUpdate() {
    using namespace compat_registry;
    std::lock_guard<std::recursive_mutex> guard(tree().lock);
    unlockFile();
}

}  // namespace compat
