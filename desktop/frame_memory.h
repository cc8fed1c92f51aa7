// The memory behind frame pixels. A run captures the whole game window several
// times a second; a fresh block of up to 38 MB each time would be mapped and
// zeroed by the kernel on every capture, which costs more than filling it. So
// a released block of frame size waits in a small pool and the next block of
// the same size is that memory again, as it was left.
//
// A block from `for_overwrite` therefore holds whatever an earlier frame left
// there: its filler must write every byte before the block is handed out.
// Only memory is recycled, never an answer: a capture still asks the system.
//
// When the system already holds the pixels in frame order, `shared` makes
// them the frame's bytes without copying them: the block stays the
// system's, kept alive by its owner, and is never written through.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace corv::desktop {

class FrameBytes {
 public:
  FrameBytes() noexcept = default;
  // `size` bytes of unspecified content, recycled when a block of this size
  // is free.
  static FrameBytes for_overwrite(std::size_t size);
  static FrameBytes copy_of(std::string_view bytes);
  // `size` bytes at `data`, which `owner` keeps alive and which must not
  // change while it is held; not pooled, let go by dropping `owner`.
  static FrameBytes shared(std::shared_ptr<const void> owner, const char* data, std::size_t size);

  FrameBytes(FrameBytes&& other) noexcept;
  FrameBytes& operator=(FrameBytes&& other) noexcept;
  FrameBytes(const FrameBytes&) = delete;
  FrameBytes& operator=(const FrameBytes&) = delete;
  // The block goes back to the pool (or to the allocator, when the pool is
  // full or the block is small enough that the allocator reuses it anyway).
  ~FrameBytes();

  // For the filler of an own block; std::logic_error for shared bytes,
  // which belong to someone else and are only read.
  char* data();
  const char* data() const noexcept { return data_; }
  std::size_t size() const noexcept { return size_; }
  std::string_view view() const noexcept { return {data_, size_}; }

 private:
  FrameBytes(char* data, std::size_t size) noexcept : data_(data), size_(size) {}
  void release() noexcept;

  // An own block was allocated writable; shared bytes are const throughout.
  const char* data_ = nullptr;
  std::size_t size_ = 0;
  std::shared_ptr<const void> owner_;  // set for shared bytes only
};

// Limits of the pool, for tests and for reasoning about memory: blocks below
// kPooledFrom bytes bypass it, and at most kPoolBlocks blocks of kPoolBytes in
// all wait there, the least recently released given back first. Two frames of
// the largest capture fit.
inline constexpr std::size_t kPooledFrom = std::size_t{64} << 10;
inline constexpr std::size_t kPoolBlocks = 4;
inline constexpr std::size_t kPoolBytes = std::size_t{80} << 20;

// Bytes waiting in the pool now.
std::size_t pooled_frame_bytes();

}  // namespace corv::desktop
