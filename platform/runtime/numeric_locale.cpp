/*
 * Copies the thread's current locale with "C" number rules and makes it current; the destructor
 * restores the previous locale and frees the copy.
 */
#include "runtime/numeric_locale.h"

NumericLocaleScope::NumericLocaleScope() {
    locale_t current = duplocale(uselocale(nullptr));
    if (!current) return;
    m_numeric = newlocale(LC_NUMERIC_MASK, "C", current);
    if (!m_numeric) {
        freelocale(current);
        return;
    }
    m_previous = uselocale(m_numeric);
}

NumericLocaleScope::~NumericLocaleScope() {
    if (!m_numeric) return;
    uselocale(m_previous);
    freelocale(m_numeric);
}
