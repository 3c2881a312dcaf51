// Windows: the description document is a resource of movfx.dll, looked up by the module name
// "movfx". Test programs that link the plug-in's code statically load the module first, so that
// their YPI_Initialize finds the document as the module's own does.
#include <windows.h>

namespace {

[[maybe_unused]] const HMODULE kModule = LoadLibraryW(L"" MOVFX_MODULE_PATH);

}  // namespace
