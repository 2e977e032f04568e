// Modules: a compiled resource blob behind each module handle, the module
// that resources are taken from, and finding a resource in a module.
#include <cstdio>
#include <deque>

#include "classlib/afx_impl.h"

namespace {
HINSTANCE g_hResource = NULL;
}  // namespace

HINSTANCE AfxModuleFromResources(const unsigned char* data, std::size_t size) {
    static std::deque<HINSTANCE__> modules;
    for (HINSTANCE__& m : modules) {
        if (m.data == data && m.size == size) return &m;
    }
    modules.emplace_back();
    modules.back().data = data;
    modules.back().size = size;
    return &modules.back();
}

HINSTANCE AfxGetResourceHandle() { return g_hResource; }
void AfxSetResourceHandle(HINSTANCE hInstResource) { g_hResource = hInstResource; }

const res::Resource* afx::FindModuleResource(HINSTANCE module, WORD type, const res::ResId& name) {
    if (module == NULL || module->data == nullptr) return nullptr;
    if (!module->parsed) {
        module->resources = res::ParseResFile(module->data, module->size);
        module->parsed = true;
        if (!module->resources) std::fprintf(stderr, "%s: the embedded resources are malformed\n", AfxGetProcessName());
    }
    if (!module->resources) return nullptr;
    return res::FindResource(*module->resources, res::ResId::Ordinal(type), name);
}
