#include "controls/AttributeMap.h"

#include <algorithm>
#include <memory>

namespace tov {

CAttributeMap::CAttributeMap(const CAttributeMap& other) : m_size(other.m_size) {
    if (other.Spilled())
        m_storage.spill = new Spill(*other.m_storage.spill);
    else
        m_storage.local = other.m_storage.local;
}

CAttributeMap& CAttributeMap::operator=(const CAttributeMap& other) {
    if (this == &other) return *this;
    CAttributeMap copy(other);
    std::swap(m_size, copy.m_size);
    std::swap(m_storage, copy.m_storage);
    return *this;
}

CAttributeMap::~CAttributeMap() {
    if (Spilled()) delete m_storage.spill;
}

std::size_t CAttributeMap::LowerBound(AttrKey key) const {
    const AttrKey* keys = Keys();
    if (m_size > 2 * kInline) return static_cast<std::size_t>(std::lower_bound(keys, keys + m_size, key) - keys);
    std::size_t i = 0;
    while (i < m_size && keys[i] < key) ++i;
    return i;
}

void CAttributeMap::Set(AttrKey key, AttrValue value) {
    const std::size_t i = LowerBound(key);
    if (i < m_size && Keys()[i] == key) {
        (Spilled() ? m_storage.spill->values.data() : m_storage.local.values)[i] = value;
        return;
    }
    const auto at = static_cast<std::ptrdiff_t>(i);
    if (Spilled()) {
        Spill& spill = *m_storage.spill;
        spill.keys.insert(spill.keys.begin() + at, key);
        try {
            spill.values.insert(spill.values.begin() + at, value);
        } catch (...) {
            spill.keys.erase(spill.keys.begin() + at);
            throw;
        }
    } else if (m_size < kInline) {
        Storage::Local& local = m_storage.local;
        std::copy_backward(local.keys + i, local.keys + m_size, local.keys + m_size + 1);
        std::copy_backward(local.values + i, local.values + m_size, local.values + m_size + 1);
        local.keys[i] = key;
        local.values[i] = value;
    } else {
        const Storage::Local& local = m_storage.local;
        auto spill = std::make_unique<Spill>();
        spill->keys.reserve(kInline * 2);
        spill->values.reserve(kInline * 2);
        spill->keys.assign(local.keys, local.keys + m_size);
        spill->values.assign(local.values, local.values + m_size);
        spill->keys.insert(spill->keys.begin() + at, key);
        spill->values.insert(spill->values.begin() + at, value);
        m_storage.spill = spill.release();
    }
    ++m_size;
}

}  // namespace tov
