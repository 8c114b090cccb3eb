/*
 * Prints a text report on one filter and returns flags for some of the optional interfaces it
 * answers. reportFilter sets the order: name and class, pins, property pages, a line of
 * interfaces, and last either the synth's banks and names or the effect filter's parameters. The
 * helpers here query the filter for one interface at a time and release what they obtained before
 * returning. A question the filter declines does not stop the report; the next section still runs.
 */
#include "filter_report.h"

#include <string>

#include "catalogue_entry.h"
#include "com_text.h"
#include "media_parameters.h"
#include "synth/synth_interfaces.h"

namespace ambrelink_host {
namespace {

// The optional faces, by identifier only: the report asks whether they are
// answered.
const IID mediaParamsId = {0x6D6CBB61, 0xA223, 0x44AA, {0x84, 0x2F, 0xA2, 0xF0, 0x67, 0x50, 0xBE, 0x6E}};
const IID mediaParamInfoId = {0x6D6CBB60, 0xA223, 0x44AA, {0x84, 0x2F, 0xA2, 0xF0, 0x67, 0x50, 0xBE, 0x6D}};
const IID persistStreamId = {0x00000109, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID specifyPropertyPagesId = {0xB196B28B, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

// A successful query hands back a counted reference, so it is released at once and just the yes or
// no is kept. Success with a null pointer counts as no, which also keeps Release off a null
// pointer.
bool answers(IUnknown* object, const IID& iid) {
    IUnknown* face = nullptr;
    if (FAILED(object->QueryInterface(iid, reinterpret_cast<void**>(&face))) || !face) return false;
    face->Release();
    return true;
}

void reportPins(IBaseFilter* filter, std::FILE* out) {
    IEnumPins* pins = nullptr;
    if (FAILED(filter->EnumPins(&pins)) || !pins) {
        std::fprintf(out, "  pins:       (cannot be listed)\n");
        return;
    }
    std::string list;
    IPin* pin = nullptr;
    ULONG fetched = 0;
    // The loop compares with S_OK because S_FALSE, which marks the end of the enumeration, is
    // itself a success code and would pass SUCCEEDED.
    while (pins->Next(1, &pin, &fetched) == S_OK && fetched == 1) {
        PIN_INFO info{};
        if (SUCCEEDED(pin->QueryPinInfo(&info))) {
            if (!list.empty()) list += ", ";
            list.append("\"").append(narrowText(info.achName)).append("\" (");
            list.append(info.dir == PINDIR_INPUT ? "input)" : "output)");
            // QueryPinInfo returns the owning filter with a reference added. Without this release
            // each listed pin would keep the filter alive.
            if (info.pFilter) info.pFilter->Release();
        }
        pin->Release();
    }
    pins->Release();
    std::fprintf(out, "  pins:       %s\n", list.c_str());
}

void reportPages(IBaseFilter* filter, std::FILE* out) {
    ISpecifyPropertyPages* pages = nullptr;
    if (FAILED(filter->QueryInterface(specifyPropertyPagesId, reinterpret_cast<void**>(&pages))) || !pages) {
        std::fprintf(out, "  page:       none\n");
        return;
    }
    CAUUID list{};
    if (SUCCEEDED(pages->GetPages(&list))) {
        for (ULONG i = 0; i < list.cElems && list.pElems; ++i)
            std::fprintf(out, "  page:       %s\n", guidText(list.pElems[i]).c_str());
        // GetPages hands the array over to its caller, allocated by the COM task allocator.
        // Freeing null is harmless, so an empty list needs no case of its own; it prints no page
        // line.
        CoTaskMemFree(list.pElems);
    }
    pages->Release();
}

// "N names: first, second, ... (and M more)" from a name list handed out by
// ISynthDriver, which the caller releases.
std::string describeNames(IUnknown* handed) {
    ambrelink::IProgramNameList* list = nullptr;
    if (!handed || FAILED(handed->QueryInterface(ambrelink::IID_IProgramNameList, reinterpret_cast<void**>(&list))) ||
        !list)
        return "(no list)";
    LONG count = 0;
    list->GetCount(&count);
    std::string text = std::to_string(count) + (count == 1 ? " name" : " names");
    void* position = nullptr;
    list->GetFirstPosition(&position);
    char name[256];
    // At most six names are quoted. A list of 128 ends in "... (122 more)", while one of six or
    // fewer gets no such ending.
    constexpr LONG shown = 6;
    for (LONG i = 0; i < shown && list->GetNext(&position, nullptr, name, sizeof name) == S_OK; ++i)
        text += std::string(i == 0 ? ": " : ", ") + "\"" + name + "\"";
    if (count > shown) text += ", ... (" + std::to_string(count - shown) + " more)";
    list->Release();
    return text;
}

void reportInstrument(IBaseFilter* filter, std::FILE* out) {
    ambrelink::ISynthDriver* driver = nullptr;
    if (FAILED(filter->QueryInterface(ambrelink::IID_ISynthDriver, reinterpret_cast<void**>(&driver))) || !driver)
        return;
    LONG* banks = nullptr;
    LONG bankCount = 0;
    // Just the number of banks is reported, so the array is freed unread.
    if (SUCCEEDED(driver->GetBanks(&banks, &bankCount))) {
        CoTaskMemFree(banks);
        IUnknown* names = nullptr;
        // The result is not tested: names starts as null, and describeNames turns a null list into
        // "(no list)".
        driver->GetProgramNames(0, &names);
        std::fprintf(out, "  programs:   %ld bank%s; bank 0 has %s\n", static_cast<long>(bankCount),
                     bankCount == 1 ? "" : "s", describeNames(names).c_str());
        if (names) names->Release();
    }
    IUnknown* names = nullptr;
    if (SUCCEEDED(driver->GetParameterNames(&names)))
        std::fprintf(out, "  parameters: %s\n", describeNames(names).c_str());
    if (names) names->Release();
    driver->Release();
}

}  // namespace

FilterFaces reportFilter(IBaseFilter* filter, std::FILE* out) {
    FILTER_INFO info{};
    if (SUCCEEDED(filter->QueryFilterInfo(&info))) {
        std::fprintf(out, "  name:       %s\n", narrowText(info.achName).c_str());
        // The graph pointer also arrives with a reference, and is null while the filter belongs to
        // no graph.
        if (info.pGraph) info.pGraph->Release();
    }
    CLSID clsid{};
    if (SUCCEEDED(filter->GetClassID(&clsid))) std::fprintf(out, "  class:      %s\n", guidText(clsid).c_str());
    reportPins(filter, out);
    reportPages(filter, out);

    FilterFaces faces;
    faces.mediaParams = answers(filter, mediaParamsId);
    faces.mediaParamInfo = answers(filter, mediaParamInfoId);
    faces.persistStream = answers(filter, persistStreamId);
    faces.synthDriver = answers(filter, ambrelink::IID_ISynthDriver);
    // This answer and the one for property pages go into the printed line only; FilterFaces does
    // not carry them.
    const bool synthControl = answers(filter, ambrelink::IID_ISynthControl);
    bool pages = answers(filter, specifyPropertyPagesId);
    std::fprintf(out, "  interfaces: IBaseFilter%s%s%s%s%s%s\n", pages ? ", ISpecifyPropertyPages" : "",
                 faces.persistStream ? ", IPersistStream" : "",
                 faces.mediaParamInfo ? ", IMediaParamInfo" : "", faces.mediaParams ? ", IMediaParams" : "",
                 faces.synthDriver ? ", ISynthDriver" : "", synthControl ? ", ISynthControl" : "");
    // A synth's programs and parameters come from ISynthDriver, so it leaves here and the effect
    // filter lines below are not printed, even if it answers IMediaParamInfo too.
    if (faces.synthDriver) {
        reportInstrument(filter, out);
        return faces;
    }
    // listParameters is called only when the interface was answered, and prints the list itself
    // when it returns true.
    if (!faces.mediaParamInfo || !listParameters(filter, out))
        std::fprintf(out, "  parameters: not listed: the filter does not answer IMediaParamInfo yet\n");
    std::fprintf(out, "  programs:   not listed: no COM interface of an effect filter names its programs\n");
    return faces;
}

}  // namespace ambrelink_host
