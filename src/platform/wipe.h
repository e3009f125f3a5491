// Secrets wiped when their owner lets go: memory zeroed so that the compiler cannot drop the
// stores as dead, and a string for tokens, verifiers, codes and the client secret that zeroes
// every block it gives back.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "text/heap_text.h"

// Zeroes the bytes; the stores stay even when nothing reads the memory afterwards.
void platform_wipe(void* data, std::size_t size);

// An allocator that zeroes each block before Base frees it: on destruction and on every
// reallocation of the container that holds it.
template <class T, class Base = std::allocator<T>>
struct wiping_allocator : Base {
  using value_type = T;
  template <class U>
  struct rebind {
    using other =
        wiping_allocator<U, typename std::allocator_traits<Base>::template rebind_alloc<U>>;
  };

  wiping_allocator() = default;
  template <class U, class OtherBase>
  explicit(false) wiping_allocator(const wiping_allocator<U, OtherBase>& other) noexcept
      : Base(static_cast<const OtherBase&>(other)) {}

  T* allocate(std::size_t count) { return std::allocator_traits<Base>::allocate(*this, count); }
  void deallocate(T* block, std::size_t count) noexcept {
    platform_wipe(block, count * sizeof(T));
    std::allocator_traits<Base>::deallocate(*this, block, count);
  }
  friend bool operator==(const wiping_allocator& one, const wiping_allocator& other) {
    return static_cast<const Base&>(one) == static_cast<const Base&>(other);
  }
};

template <class Base = std::allocator<char>>
using wiped_string = std::basic_string<char, std::char_traits<char>, wiping_allocator<char, Base>>;

// A secret's text. It is kept in a heap block from the start, never in the string's inline
// buffer, so that the allocator wipes all of it, whatever was written and cut again; a string
// that outgrew its inline buffer would leave bytes there that no portable code can reach.
// Converts to std::string_view; a std::string made from it is a copy nobody wipes.
class secret_string : public wiped_string<> {
 public:
  // More than any standard library keeps inline.
  static constexpr std::size_t heap_floor_bytes = 64;

  secret_string() { reserve(heap_floor_bytes); }
  explicit(false) secret_string(std::string_view text) : secret_string() { assign(text); }
  explicit(false) secret_string(const char* text) : secret_string(std::string_view(text)) {}
  explicit(false) secret_string(const std::string& text) : secret_string(std::string_view(text)) {}
  secret_string(const secret_string& other) : secret_string(std::string_view(other)) {}
  // A moved-from text keeps a heap block of its own, so the taken one is never shared.
  secret_string(secret_string&& other) noexcept : secret_string() { swap(other); }
  secret_string& operator=(const secret_string& other) {
    if (this != &other) assign(std::string_view(other));
    return *this;
  }
  secret_string& operator=(secret_string&& other) noexcept {
    swap(other);
    return *this;
  }
  secret_string& operator=(std::string_view text) {
    assign(text);
    return *this;
  }
  secret_string& operator=(const char* text) { return *this = std::string_view(text); }
  secret_string& operator=(const std::string& text) { return *this = std::string_view(text); }
  // Whatever the base class's own functions (a shrink) may have put inline.
  ~secret_string() { platform_wipe(data(), size()); }

  // Compared as text with every kind of string the tools hold; one overload per kind, so that no
  // comparison is ambiguous between the conversions.
  friend bool operator==(const secret_string& one, const secret_string& other) {
    return std::string_view(one) == std::string_view(other);
  }
  friend bool operator==(const secret_string& one, std::string_view other) {
    return std::string_view(one) == other;
  }
  friend bool operator==(const secret_string& one, const std::string& other) {
    return std::string_view(one) == std::string_view(other);
  }
  friend bool operator==(const secret_string& one, const char* other) {
    return std::string_view(one) == std::string_view(other);
  }
};

// A secret taken out of a std::string that a library made: copied, and the string's bytes zeroed.
inline secret_string secret_taken_from(std::string& text) {
  secret_string taken(text);
  platform_wipe(text.data(), text.size());
  text.clear();
  return taken;
}

// A state file's text that holds secrets (read_file's heap_text, taken over with release()): wiped
// up to its first NUL, the part the tools read, before it is freed.
struct heap_wipe_free {
  void operator()(char* block) const {
    platform_wipe(block, std::strlen(block));
    std::free(block);
  }
};
using wiped_heap_text = std::unique_ptr<char, heap_wipe_free>;
