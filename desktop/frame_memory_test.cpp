#include "desktop/frame_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "desktop/types.h"

namespace corv::desktop {
namespace {

constexpr std::size_t kBlock = std::size_t{1} << 20;

TEST(FrameBytes, AReleasedBlockIsTheNextBlockOfItsSizeOnly) {
  const char* first = nullptr;
  {
    FrameBytes a = FrameBytes::for_overwrite(kBlock);
    first = a.data();
  }
  // Another size does not take it.
  FrameBytes other = FrameBytes::for_overwrite(kBlock + 4);
  EXPECT_NE(other.data(), first);
  FrameBytes again = FrameBytes::for_overwrite(kBlock);
  EXPECT_EQ(again.data(), first);
  // While it is held, a block of the same size is other memory.
  FrameBytes second = FrameBytes::for_overwrite(kBlock);
  EXPECT_NE(second.data(), again.data());
}

TEST(FrameBytes, ThePoolKeepsFewBlocksAndSmallOnesNever) {
  const std::size_t before = pooled_frame_bytes();
  { FrameBytes tiny = FrameBytes::for_overwrite(kPooledFrom - 4); }
  EXPECT_EQ(pooled_frame_bytes(), before);

  {
    std::vector<FrameBytes> held;
    for (std::size_t i = 0; i < kPoolBlocks + 3; ++i) held.push_back(FrameBytes::for_overwrite(kBlock + 64 * (i + 1)));
  }
  EXPECT_LE(pooled_frame_bytes(), kPoolBlocks * (kBlock + 64 * (kPoolBlocks + 3)));
  {
    // Three blocks of 30 MB are more bytes than the pool keeps.
    std::vector<FrameBytes> held;
    for (int i = 0; i < 3; ++i) held.push_back(FrameBytes::for_overwrite(std::size_t{30} << 20));
  }
  EXPECT_LE(pooled_frame_bytes(), kPoolBytes);
  EXPECT_GE(pooled_frame_bytes(), std::size_t{60} << 20);
}

TEST(FrameBytes, MovesHandOverTheBlockAndCopiesCopy) {
  FrameBytes a = FrameBytes::copy_of("abcd");
  EXPECT_EQ(a.view(), "abcd");
  FrameBytes b = std::move(a);
  EXPECT_EQ(a.data(), nullptr);
  EXPECT_EQ(a.size(), 0u);
  EXPECT_EQ(b.view(), "abcd");
  b = FrameBytes::copy_of("xy");
  EXPECT_EQ(b.view(), "xy");
  EXPECT_EQ(FrameBytes::for_overwrite(0).size(), 0u);
}

TEST(FrameBytes, SharedBytesKeepTheirOwnerAliveAndAreNeverPooledOrWritten) {
  const std::size_t pooled = pooled_frame_bytes();
  auto buffer = std::make_shared<const std::string>(kBlock, 'q');
  const std::weak_ptr<const std::string> alive = buffer;
  {
    FrameBytes held = FrameBytes::shared(buffer, buffer->data(), buffer->size());
    buffer.reset();
    EXPECT_THROW(held.data(), std::logic_error);
    FrameBytes moved = std::move(held);
    EXPECT_EQ(std::as_const(moved).data(), alive.lock()->data());
    EXPECT_EQ(moved.view(), std::string(kBlock, 'q'));
    EXPECT_FALSE(alive.expired());
    // A shared block given up by assignment goes to its owner, not the pool.
    moved = FrameBytes::copy_of("ab");
    EXPECT_TRUE(alive.expired());
  }
  EXPECT_EQ(pooled_frame_bytes(), pooled);
  EXPECT_THROW(FrameBytes::shared(nullptr, "ab", 2), std::logic_error);
}

TEST(ScreenFrameBytes, TheLengthMustMatchTheSize) {
  EXPECT_NO_THROW(ScreenFrame(2, 3, std::string(24, '\0')));
  EXPECT_NO_THROW(ScreenFrame(0, 0, std::string()));
  EXPECT_THROW(ScreenFrame(2, 3, std::string(23, '\0')), std::logic_error);
  EXPECT_THROW(ScreenFrame(-1, -4, std::string(16, '\0')), std::logic_error);
  EXPECT_THROW(ScreenFrame(2, 3, FrameBytes::for_overwrite(28)), std::logic_error);
}

}  // namespace
}  // namespace corv::desktop
