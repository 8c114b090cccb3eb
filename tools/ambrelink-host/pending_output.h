// An output file written under a name of its own beside the one asked for
// ("out.wav.partial"), which takes that name only once it is complete. A
// run that fails, or that a plug-in ends on its own (exit, abort), leaves
// whatever the name held before; and the output may be the input itself,
// which is read to its end before it is replaced.
#pragma once

#include <string>

namespace ambrelink_host {

class PendingOutput {
public:
    explicit PendingOutput(std::string path) : finalPath(std::move(path)), partialPath(finalPath + ".partial") {}
    ~PendingOutput() { discard(); }
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    // Where the file is written meanwhile.
    const std::string& writingPath() const { return partialPath; }
    // Puts the complete file in the place asked for, replacing what was
    // there. False with `error` when it cannot; the partial file is gone then.
    bool commit(std::string& error);
    // Removes the partial file; the place asked for stays as it was.
    void discard();

private:
    std::string finalPath;
    std::string partialPath;
    bool settled = false;
};

}  // namespace ambrelink_host
