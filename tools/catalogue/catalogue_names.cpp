#include "catalogue_names.h"

#include <algorithm>
#include <cctype>

namespace ambrelink_catalog {
namespace {

std::string lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

bool sameName(const std::string& a, const std::string& b) { return lowered(a) == lowered(b); }

std::string fileStem(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string uniqueFullName(std::string wanted, const std::vector<CatalogueRecord>& records) {
    if (wanted.size() > longestCatalogueText) wanted.resize(longestCatalogueText);
    auto distinctPart = [](const std::string& name) { return lowered(name.substr(0, distinctNameLength)); };
    auto taken = [&](const std::string& name) {
        return std::any_of(records.begin(), records.end(),
                           [&](const auto& r) { return distinctPart(r.fullName) == distinctPart(name); });
    };
    if (!taken(wanted)) return wanted;
    for (int number = 2; number < 1000; ++number) {
        const std::string suffix = " (" + std::to_string(number) + ")";
        std::string name = wanted.substr(0, distinctNameLength - suffix.size()) + suffix;
        if (!taken(name)) return name;
    }
    return wanted;
}

std::string uniqueDosName(const std::string& fullName, const std::vector<CatalogueRecord>& records) {
    std::string base;
    for (char c : fullName)
        if (std::isalnum(static_cast<unsigned char>(c)) && base.size() < 8) base.push_back(c);
    if (base.empty()) base = "Plugin";
    auto taken = [&](const std::string& name) {
        return std::any_of(records.begin(), records.end(), [&](const auto& r) { return sameName(r.dosName, name); });
    };
    if (!taken(base)) return base;
    for (int number = 2; number < 1000; ++number) {
        std::string candidate = base + std::to_string(number);
        if (!taken(candidate)) return candidate;
    }
    return {};
}

}  // namespace ambrelink_catalog
