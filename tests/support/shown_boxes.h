// The message boxes a piece of code showed, read the way each build can:
// natively from the stand-in's records, under Wine by the dialog bot.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace testing_support {

struct ShownBox {
    std::string caption;
    std::string text;
    bool okOnly;     // its only button is OK
    bool hadOwner;
    unsigned long thread = 0;  // the thread that showed it; not compared
    bool operator==(const ShownBox& other) const {
        return caption == other.caption && text == other.text && okOnly == other.okOnly && hadOwner == other.hadOwner;
    }
    friend void PrintTo(const ShownBox& box, std::ostream* out) {
        *out << "{\"" << box.caption << "\", \"" << box.text << "\", okOnly " << box.okOnly << ", hadOwner "
             << box.hadOwner << "}";
    }
};

// Watches from construction on; boxes() lists what was shown since.
class ShownBoxes {
public:
    ShownBoxes();
    ~ShownBoxes();
    std::vector<ShownBox> boxes();

private:
    struct Watcher;
    std::unique_ptr<Watcher> watcher;
};

// A box as the library shows its errors: OK only, no owner window.
inline ShownBox errorBox(std::string caption, std::string text) { return {std::move(caption), std::move(text), true, false}; }

}  // namespace testing_support
