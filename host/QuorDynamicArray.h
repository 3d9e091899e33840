#pragma once

#include <cstddef>
#include <memory>

// An owned heap block of `length` elements of T, value-initialised (zero for
// char). The allocation exception of operator new leaves the constructor.
template <typename T>
class CQuorDynamicArray {
 public:
  CQuorDynamicArray() = default;
  explicit CQuorDynamicArray(std::size_t length)
      : m_data(length ? std::make_unique<T[]>(length) : nullptr), m_length(length) {}
  virtual ~CQuorDynamicArray() { Release(); }
  CQuorDynamicArray(const CQuorDynamicArray&) = delete;
  CQuorDynamicArray& operator=(const CQuorDynamicArray&) = delete;

  T* Data() { return m_data.get(); }
  const T* Data() const { return m_data.get(); }
  std::size_t Length() const { return m_length; }

  // Frees the block; afterwards Data() is null and Length() 0.
  void Release() {
    m_data.reset();
    m_length = 0;
  }

 private:
  std::unique_ptr<T[]> m_data;
  std::size_t m_length = 0;
};
