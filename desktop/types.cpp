#include "desktop/types.h"

#include <stdexcept>

namespace corv::desktop {

namespace {

std::size_t frame_size(int width, int height) {
  if (width < 0 || height < 0) throw std::logic_error("A frame cannot have a negative size.");
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
}

}  // namespace

ScreenFrame::ScreenFrame(int width, int height, FrameBytes bgra)
    : width_(width), height_(height), bgra_(std::move(bgra)) {
  if (bgra_.size() != frame_size(width, height)) {
    throw std::logic_error("Frame bytes do not match the frame's size.");
  }
}

ScreenFrame::ScreenFrame(int width, int height, std::string_view bgra)
    : ScreenFrame(width, height, FrameBytes::copy_of(bgra)) {}

}  // namespace corv::desktop
