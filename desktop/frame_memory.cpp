#include "desktop/frame_memory.h"

#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

namespace corv::desktop {

namespace {

// Cache-line aligned, so row copies start on a line.
constexpr std::align_val_t kAlign{64};

char* allocate(std::size_t size) { return static_cast<char*>(::operator new(size, kAlign)); }

void deallocate(char* data) noexcept { ::operator delete(data, kAlign); }

struct Block {
  char* data;
  std::size_t size;
};

class Pool {
 public:
  Pool() { free_.reserve(kPoolBlocks + 1); }

  // A free block of exactly this size, most recently released first, or null.
  char* take(std::size_t size) {
    std::lock_guard lock(mutex_);
    for (auto it = free_.rbegin(); it != free_.rend(); ++it) {
      if (it->size == size) {
        char* data = it->data;
        bytes_ -= size;
        free_.erase(std::next(it).base());
        return data;
      }
    }
    return nullptr;
  }

  void give(char* data, std::size_t size) noexcept {
    std::lock_guard lock(mutex_);
    // Never grows past kPoolBlocks + 1, which the constructor reserved, so
    // this cannot throw.
    free_.push_back({data, size});
    bytes_ += size;
    std::size_t drop = 0;
    while (free_.size() - drop > kPoolBlocks || bytes_ > kPoolBytes) {
      bytes_ -= free_[drop].size;
      deallocate(free_[drop].data);
      ++drop;
    }
    free_.erase(free_.begin(), free_.begin() + static_cast<std::ptrdiff_t>(drop));
  }

  std::size_t bytes() {
    std::lock_guard lock(mutex_);
    return bytes_;
  }

 private:
  std::mutex mutex_;
  std::vector<Block> free_;  // least recently released first
  std::size_t bytes_ = 0;
};

// Never destroyed: frames held in statics may be released after every other
// static is gone.
Pool& pool() {
  static Pool* const instance = new Pool;
  return *instance;
}

}  // namespace

FrameBytes FrameBytes::for_overwrite(std::size_t size) {
  if (size == 0) return {};
  if (size >= kPooledFrom) {
    if (char* data = pool().take(size)) return FrameBytes(data, size);
  }
  return FrameBytes(allocate(size), size);
}

FrameBytes FrameBytes::copy_of(std::string_view bytes) {
  FrameBytes out = for_overwrite(bytes.size());
  if (!bytes.empty()) std::memcpy(out.data(), bytes.data(), bytes.size());
  return out;
}

FrameBytes FrameBytes::shared(std::shared_ptr<const void> owner, const char* data, std::size_t size) {
  if (!owner || (!data && size > 0)) throw std::logic_error("Shared frame bytes need an owner and bytes.");
  FrameBytes out;
  out.data_ = data;
  out.size_ = size;
  out.owner_ = std::move(owner);
  return out;
}

char* FrameBytes::data() {
  if (owner_) throw std::logic_error("Shared frame bytes are read-only.");
  // Only own blocks get here, and those were allocated writable.
  return const_cast<char*>(data_);
}

FrameBytes::FrameBytes(FrameBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      owner_(std::move(other.owner_)) {}

FrameBytes& FrameBytes::operator=(FrameBytes&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    owner_ = std::move(other.owner_);
  }
  return *this;
}

FrameBytes::~FrameBytes() { release(); }

void FrameBytes::release() noexcept {
  if (owner_) {
    // The block is its owner's: letting go of the owner is all there is.
    owner_.reset();
  } else if (data_) {
    char* own = const_cast<char*>(data_);
    if (size_ >= kPooledFrom) {
      pool().give(own, size_);
    } else {
      deallocate(own);
    }
  }
  data_ = nullptr;
  size_ = 0;
}

std::size_t pooled_frame_bytes() { return pool().bytes(); }

}  // namespace corv::desktop
