// Secrets wiped when their owner lets go: what a freed block held, seen through an allocator that
// keeps a copy of each block as it is handed back.
#include "platform/wipe.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<std::string>& freed_blocks() {
  static std::vector<std::string> blocks;
  return blocks;
}

template <class T>
struct recording_allocator {
  using value_type = T;
  recording_allocator() = default;
  template <class U>
  explicit(false) recording_allocator(const recording_allocator<U>&) noexcept {}
  T* allocate(std::size_t count) { return std::allocator<T>{}.allocate(count); }
  void deallocate(T* block, std::size_t count) noexcept {
    freed_blocks().emplace_back(reinterpret_cast<const char*>(block), count * sizeof(T));
    std::allocator<T>{}.deallocate(block, count);
  }
  bool operator==(const recording_allocator&) const = default;
};

TEST(WipingAllocator, EveryBlockIsZeroWhenFreedOnGrowthAndOnDestruction) {
  freed_blocks().clear();
  {
    wiped_string<recording_allocator<char>> text;
    for (int i = 0; i < 40; ++i) text.append("ya29.token-bytes-");  // several reallocations
  }
  ASSERT_GE(freed_blocks().size(), 3u);
  for (const std::string& block : freed_blocks()) {
    EXPECT_EQ(block.find_first_not_of('\0'), std::string::npos) << block;
  }
}

TEST(SecretString, ShortTextLeavesTheInlineBufferAndMovesKeepTheirText) {
  secret_string code("4/0AbC");
  EXPECT_GE(code.capacity(), secret_string::heap_floor_bytes);
  secret_string taken(std::move(code));
  EXPECT_EQ(taken, "4/0AbC");
  EXPECT_TRUE(code.empty());  // NOLINT(bugprone-use-after-move): the moved-from state is defined
  std::string from_library = "refresh-token";
  EXPECT_EQ(secret_taken_from(from_library), "refresh-token");
  EXPECT_TRUE(from_library.empty());
}

}  // namespace
