#include "controls/AttributeMap.h"

#include <algorithm>

namespace tov {

void CAttributeMap::Set(AttrKey key, AttrValue value) {
    const std::size_t i = LowerBound(key);
    if (i < m_size && Data()[i].key == key) {
        Data()[i].value = value;
        return;
    }
    if (Spilled()) {
        m_spill.insert(m_spill.begin() + static_cast<std::ptrdiff_t>(i), Entry{key, value});
    } else if (m_size < kInline) {
        std::copy_backward(m_inline.begin() + i, m_inline.begin() + m_size, m_inline.begin() + m_size + 1);
        m_inline[i] = Entry{key, value};
    } else {
        std::vector<Entry> grown;
        grown.reserve(kInline * 2);
        grown.assign(m_inline.begin(), m_inline.begin() + i);
        grown.push_back(Entry{key, value});
        grown.insert(grown.end(), m_inline.begin() + i, m_inline.begin() + m_size);
        m_spill = std::move(grown);
    }
    ++m_size;
}

}  // namespace tov
