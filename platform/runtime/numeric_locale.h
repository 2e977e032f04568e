// Numbers are read and written with the "C" numeric rules ('.' as the
// decimal point) whatever the process locale says, as the platform does.
#pragma once

#include <clocale>

#include <locale.h>

// Switches the calling thread to the process locale with "C" numbers for
// its lifetime.
class NumericLocaleScope {
public:
    NumericLocaleScope();
    ~NumericLocaleScope();
    NumericLocaleScope(const NumericLocaleScope&) = delete;
    NumericLocaleScope& operator=(const NumericLocaleScope&) = delete;

private:
    locale_t m_numeric = nullptr;
    locale_t m_previous = nullptr;
};
