// The filter mapper for the native build: a class the COM runtime knows
// without the registry (as the platform's own DirectShow classes are always
// there). It keeps what it is told under HKEY_CLASSES_ROOT, in the layout
// the platform's first filter mapper uses:
//   Filter\{filter}                       default value: the filter's name
//   CLSID\{filter}                        "Merit" (DWORD)
//   CLSID\{filter}\Pins\<pin>             "Direction" (0 in, 1 out),
//                                         "IsRendered", "AllowedZero",
//                                         "AllowedMany" (DWORD),
//                                         "ConnectsToFilter", "ConnectsToPin"
//   CLSID\{filter}\Pins\<pin>\Types\{major}\{subtype}
// Only the calls that register and unregister are built; finding filters
// again is compat::registeredFilters, for tests.
#include <windows.h>
#include <dshow.h>

#include <compat_testing.h>

#include "builtin_classes.h"

#include <atomic>
#include <string>

namespace {

// Records DirectShow filters, their pins and media types as registry keys, and reads them back. A
// request for the mapper's class reaches classObject, which answers with one static factory; that
// factory makes FilterMapper objects, whose methods turn calls into key writes and deletes through
// small helpers. The mapper holds no registrations itself, so they outlive the object, and
// registeredFilters finds them by walking the same keys. RegisterPin and RegisterPinType do not
// check that RegisterFilter ran first.
std::string guidText(REFGUID guid) {
    OLECHAR wide[39];
    StringFromGUID2(guid, wide, 39);
    std::string text;
    // The 38 characters are two braces, 32 hex digits and four hyphens. The 39th is the
    // terminator, which must stay out because the text is joined into longer key paths.
    for (int i = 0; i < 38; ++i) text.push_back(static_cast<char>(wide[i]));
    return text;
}

// Converts in two passes: the first call only measures, the second fills the buffer. The length -1
// makes both count the terminator, so "abc" measures 4 and is cut back to 3 at the end. Null gives
// an empty string, so RegisterFilter can take a null name and RegisterPin a null connectsToPin.
std::string narrow(LPCWSTR wide) {
    if (!wide) return {};
    int bytes = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string text(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide, -1, text.data(), bytes, nullptr, nullptr);
    text.resize(static_cast<size_t>(bytes) - 1);
    return text;
}

// Turns a registry status into an HRESULT that FAILED can test; ERROR_FILE_NOT_FOUND, which is 2,
// becomes 0x80070002.
HRESULT fromStatus(LSTATUS status) { return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status); }

HRESULT setText(HKEY key, const char* name, const std::string& text) {
    // The size includes the terminator, as REG_SZ data is expected to.
    return fromStatus(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                     static_cast<DWORD>(text.size() + 1)));
}

HRESULT setNumber(HKEY key, const char* name, DWORD number) {
    return fromStatus(RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number));
}

// An existing key is opened rather than refused, so registering again overwrites the old values.
// After a success the caller must close the key.
HRESULT createKey(const std::string& path, HKEY& key) {
    return fromStatus(RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                      KEY_ALL_ACCESS, nullptr, &key, nullptr));
}

// Removes a key and everything below it; ERROR_FILE_NOT_FOUND when absent.
LSTATUS deleteTree(HKEY parent, const std::string& name) {
    HKEY key;
    LSTATUS status = RegOpenKeyExA(parent, name.c_str(), 0, KEY_ALL_ACCESS, &key);
    if (status != ERROR_SUCCESS) return status;
    char child[256];
    for (;;) {
        // Reset on each pass, because the call replaces the buffer size with the length of the
        // name it found.
        DWORD chars = sizeof child;
        // The index stays 0 because each deletion moves the remaining children down: with A, B and
        // C, three passes each find the first one left.
        if (RegEnumKeyExA(key, 0, child, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        // Without this break, a child that cannot be deleted would be found at index 0 again and
        // the loop would not end.
        if (deleteTree(key, child) != ERROR_SUCCESS) break;
    }
    RegCloseKey(key);
    // Only this status is returned. A child left behind still shows up as an error, since
    // RegDeleteKeyA refuses a key that has subkeys.
    return RegDeleteKeyA(parent, name.c_str());
}

// The pin's name is itself the key name, as in "CLSID\{...}\Pins\Input". Two pins of one filter
// with the same name therefore share a key, and the later registration replaces the values of the
// earlier.
std::string pinKey(REFCLSID filter, LPCWSTR pin) { return "CLSID\\" + guidText(filter) + "\\Pins\\" + narrow(pin); }

class FilterMapper final : public IFilterMapper {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IFilterMapper)) {
            *ppv = static_cast<IFilterMapper*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
    STDMETHODIMP_(ULONG) Release() override {
        // The result of the decrement is kept because the object may be gone afterwards; reading
        // the counter again could touch freed memory.
        ULONG left = --references;
        if (left == 0) delete this;
        return left;
    }

    // Writes to two places: the name under the Filter key, which registeredFilters lists, and the
    // merit under the class's CLSID key, beside its pins.
    STDMETHODIMP RegisterFilter(CLSID clsid, LPCWSTR name, DWORD merit) override {
        HKEY key;
        HRESULT hr = createKey("Filter\\" + guidText(clsid), key);
        if (FAILED(hr)) return hr;
        hr = setText(key, nullptr, narrow(name));
        // Closed before the result is tested, so a failed write does not leak the handle.
        RegCloseKey(key);
        if (FAILED(hr)) return hr;
        if (FAILED(hr = createKey("CLSID\\" + guidText(clsid), key))) return hr;
        hr = setNumber(key, "Merit", merit);
        RegCloseKey(key);
        return hr;
    }

    STDMETHODIMP RegisterFilterInstance(CLSID, LPCWSTR, CLSID*) override { return E_NOTIMPL; }

    STDMETHODIMP RegisterPin(CLSID filter, LPCWSTR name, BOOL rendered, BOOL output, BOOL zero, BOOL many,
                             CLSID connectsToFilter, LPCWSTR connectsToPin) override {
        if (!name || !*name) return E_INVALIDARG;
        HKEY key;
        HRESULT hr = createKey(pinKey(filter, name), key);
        if (FAILED(hr)) return hr;
        // Each value is written only while the earlier ones succeeded, so the caller gets the
        // first error and the key is closed on one path. Flags are stored as 0 or 1, whatever
        // nonzero value came in; registeredFilters compares "Direction" with exactly 1.
        if (SUCCEEDED(hr)) hr = setNumber(key, "Direction", output ? 1 : 0);
        if (SUCCEEDED(hr)) hr = setNumber(key, "IsRendered", rendered ? 1 : 0);
        if (SUCCEEDED(hr)) hr = setNumber(key, "AllowedZero", zero ? 1 : 0);
        if (SUCCEEDED(hr)) hr = setNumber(key, "AllowedMany", many ? 1 : 0);
        if (SUCCEEDED(hr)) hr = setText(key, "ConnectsToFilter", guidText(connectsToFilter));
        if (SUCCEEDED(hr)) hr = setText(key, "ConnectsToPin", narrow(connectsToPin));
        RegCloseKey(key);
        return hr;
    }

    // The key path is the whole record: the major type and subtype are nested key names without
    // values. Registering the same pair again changes nothing, and two subtypes of one major type
    // share its key.
    STDMETHODIMP RegisterPinType(CLSID filter, LPCWSTR pin, CLSID majorType, CLSID subType) override {
        if (!pin || !*pin) return E_INVALIDARG;
        HKEY key;
        HRESULT hr = createKey(pinKey(filter, pin) + "\\Types\\" + guidText(majorType) + "\\" + guidText(subType), key);
        if (SUCCEEDED(hr)) RegCloseKey(key);
        return hr;
    }

    // The Filter key goes completely, but under CLSID only "Merit" and "Pins" are removed: that
    // key can also hold the class's InprocServer32 entry, which COM activation needs. The result
    // reports the Filter key alone, so an unknown filter gives 0x80070002 even though the CLSID
    // part is still cleaned.
    STDMETHODIMP UnregisterFilter(CLSID filter) override {
        const std::string clsidKey = "CLSID\\" + guidText(filter);
        LSTATUS named = deleteTree(HKEY_CLASSES_ROOT, "Filter\\" + guidText(filter));
        HKEY key;
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, clsidKey.c_str(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
            RegDeleteValueA(key, "Merit");
            deleteTree(key, "Pins");
            RegCloseKey(key);
        }
        return fromStatus(named);
    }

    STDMETHODIMP UnregisterFilterInstance(CLSID) override { return E_NOTIMPL; }

    STDMETHODIMP UnregisterPin(CLSID filter, LPCWSTR name) override {
        // An empty name would produce a path ending in "Pins\", which names no single pin.
        if (!name || !*name) return E_INVALIDARG;
        return fromStatus(deleteTree(HKEY_CLASSES_ROOT, pinKey(filter, name)));
    }

    STDMETHODIMP EnumMatchingFilters(IEnumRegFilters** filters, DWORD, BOOL, CLSID, CLSID, BOOL, BOOL, CLSID,
                                     CLSID) override {
        // Cleared so that a caller who ignores the error does not use a stray pointer.
        if (filters) *filters = nullptr;
        return E_NOTIMPL;
    }

private:
    // Starts at zero, so whoever creates a mapper must take a reference before anything releases
    // one.
    std::atomic<ULONG> references{0};
};

// Holds no state, so pointers to it are handed out without counting, and the Release that
// CoCreateInstance makes after use frees nothing.
class FilterMapperFactory : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *ppv = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // One factory for the whole process; it is never destroyed.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // The mapper answers IUnknown itself and cannot forward to an outer object.
        if (outer) return CLASS_E_NOAGGREGATION;
        FilterMapper* mapper = new FilterMapper;
        // A temporary reference spans the query. On success the count goes 1, 2, 1 and the caller
        // keeps the last one; on an unsupported riid it goes 1, 0 and Release deletes the mapper.
        mapper->AddRef();
        HRESULT hr = mapper->QueryInterface(riid, ppv);
        mapper->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

FilterMapperFactory filterMapperFactory;

// The status is ignored because value starts at 0: a missing number reads the same as a stored 0.
DWORD readNumber(HKEY key, const char* name) {
    DWORD value = 0, bytes = sizeof value;
    RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &bytes);
    return value;
}

std::string readText(HKEY key, const char* name) {
    char text[512] = {};
    // One byte is held back so the zeroed buffer still ends the string when the stored data has no
    // terminator. Data longer than 511 bytes fails the query and reads as empty.
    DWORD bytes = sizeof text - 1;
    if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &bytes) != ERROR_SUCCESS) return {};
    return text;
}

// Text that is not an identifier gives GUID_NULL instead of an error. The limit of 63 keeps the
// last element zero as terminator.
GUID parseGuid(const std::string& text) {
    OLECHAR wide[64] = {};
    for (size_t i = 0; i < text.size() && i < 63; ++i) wide[i] = static_cast<OLECHAR>(text[i]);
    GUID guid = GUID_NULL;
    CLSIDFromString(wide, &guid);
    return guid;
}

// The index can climb here, unlike in deleteTree, because nothing is removed during the walk.
std::vector<std::string> subKeyNames(HKEY key) {
    std::vector<std::string> names;
    char name[256];
    for (DWORD index = 0;; ++index) {
        DWORD chars = sizeof name;
        if (RegEnumKeyExA(key, index, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.push_back(name);
    }
    return names;
}

}  // namespace

namespace compat_builtin {

// Claims the class even when riid is unsupported: returning true keeps CoGetClassObject from going
// on to the registry, and the failure travels in result.
bool classObject(REFCLSID clsid, REFIID riid, void** ppv, HRESULT& result) {
    if (!IsEqualCLSID(clsid, CLSID_FilterMapper)) return false;
    result = filterMapperFactory.QueryInterface(riid, ppv);
    return true;
}

}  // namespace compat_builtin

namespace compat {

// The subkeys of Filter decide which filters are listed; the CLSID key only adds merit and pins. A
// class that has pins but no Filter key does not appear.
std::vector<RegisteredFilter> registeredFilters() {
    std::vector<RegisteredFilter> filters;
    HKEY filterKeys;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "Filter", 0, KEY_READ, &filterKeys) != ERROR_SUCCESS) return filters;
    for (const std::string& id : subKeyNames(filterKeys)) {
        RegisteredFilter filter;
        filter.clsid = parseGuid(id);
        HKEY key;
        if (RegOpenKeyExA(filterKeys, id.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
            filter.name = readText(key, nullptr);
            RegCloseKey(key);
        }
        HKEY classKey;
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, ("CLSID\\" + id).c_str(), 0, KEY_READ, &classKey) == ERROR_SUCCESS) {
            filter.merit = readNumber(classKey, "Merit");
            HKEY pins;
            if (RegOpenKeyExA(classKey, "Pins", 0, KEY_READ, &pins) == ERROR_SUCCESS) {
                for (const std::string& pinName : subKeyNames(pins)) {
                    HKEY pinKey;
                    if (RegOpenKeyExA(pins, pinName.c_str(), 0, KEY_READ, &pinKey) != ERROR_SUCCESS) continue;
                    RegisteredPin pin;
                    pin.name = pinName;
                    pin.output = readNumber(pinKey, "Direction") == 1;
                    pin.rendered = readNumber(pinKey, "IsRendered") != 0;
                    pin.zero = readNumber(pinKey, "AllowedZero") != 0;
                    pin.many = readNumber(pinKey, "AllowedMany") != 0;
                    pin.connectsToFilter = parseGuid(readText(pinKey, "ConnectsToFilter"));
                    pin.connectsToPin = readText(pinKey, "ConnectsToPin");
                    HKEY types;
                    if (RegOpenKeyExA(pinKey, "Types", 0, KEY_READ, &types) == ERROR_SUCCESS) {
                        // Flattens the two key levels into pairs: one major type with two subtypes
                        // gives two entries, and one with no subtype gives none.
                        for (const std::string& major : subKeyNames(types)) {
                            HKEY majorKey;
                            if (RegOpenKeyExA(types, major.c_str(), 0, KEY_READ, &majorKey) != ERROR_SUCCESS) continue;
                            for (const std::string& sub : subKeyNames(majorKey))
                                pin.types.push_back({parseGuid(major), parseGuid(sub)});
                            RegCloseKey(majorKey);
                        }
                        RegCloseKey(types);
                    }
                    RegCloseKey(pinKey);
                    filter.pins.push_back(pin);
                }
                RegCloseKey(pins);
            }
            RegCloseKey(classKey);
        }
        // Added even if its keys could not be opened, so a partly registered filter still shows
        // up.
        filters.push_back(filter);
    }
    RegCloseKey(filterKeys);
    return filters;
}

}  // namespace compat
