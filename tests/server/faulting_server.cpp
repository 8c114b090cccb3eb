// A COM in-process server whose class-object lookup faults: it writes
// through a null pointer. Registration tests point a catalogued class at it
// (through the class's TreatAs key), so that creating that class's filter
// raises a processor fault, as a broken installation would.
#include <windows.h>

extern "C" {
#ifdef _WIN32
__declspec(dllexport)
#else
__attribute__((visibility("default")))
#endif
HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID, REFIID, LPVOID* ppv) {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    if (ppv) *ppv = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}
}
