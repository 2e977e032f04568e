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
        if (m.m_data == data && m.m_size == size) return &m;
    }
    modules.emplace_back();
    modules.back().m_data = data;
    modules.back().m_size = size;
    return &modules.back();
}

HINSTANCE AfxGetResourceHandle() { return g_hResource; }
void AfxSetResourceHandle(HINSTANCE hInstResource) { g_hResource = hInstResource; }

const res::Resource* afx::FindModuleResource(HINSTANCE module, WORD type, const res::ResId& name) {
    if (module == NULL || module->m_data == nullptr) return nullptr;
    if (!module->m_parsed) {
        module->m_resources = res::ParseResFile(module->m_data, module->m_size);
        module->m_parsed = true;
        if (!module->m_resources) std::fprintf(stderr, "%s: the embedded resources are malformed\n", AfxGetProcessName());
    }
    if (!module->m_resources) return nullptr;
    return res::FindResource(*module->m_resources, res::ResId::Ordinal(type), name);
}
