#include "plugin_rows.h"

namespace ambrelink_config {

std::string PluginRow::kind() const { return record.registerAsSynth ? "instrument" : "effect"; }

std::string PluginRow::state() const {
    if (fileMissing) return "missing: the file is gone";
    if (record.isBad) return "bad: " + (record.badReason.empty() ? std::string("not usable") : record.badReason);
    return "usable";
}

std::string PluginRow::registration() const {
    if (record.isBad) return "-";
    return registered ? "yes" : "no";
}

std::string PluginRow::width() const { return std::to_string(bits) + "-bit"; }

std::vector<PluginRow> readRows(const ConfigSetup& setup, std::vector<std::string>& errors) {
    std::vector<PluginRow> rows;
    for (const CatalogueWidth& width : setup.widths) {
        std::vector<ambrelink_catalog::CatalogueRecord> records;
        std::string error;
        if (!width.store.readAll(records, error)) {
            errors.push_back(std::to_string(width.bits) + "-bit plug-ins: " + error);
            continue;
        }
        for (const auto& record : records) {
            PluginRow row;
            row.bits = width.bits;
            row.record = record;
            row.fileMissing = GetFileAttributesA(record.fullPath.c_str()) == INVALID_FILE_ATTRIBUTES;
            row.registered = !record.isBad && width.store.classRegistered(record.clsidPlug);
            rows.push_back(row);
        }
    }
    return rows;
}

}  // namespace ambrelink_config
