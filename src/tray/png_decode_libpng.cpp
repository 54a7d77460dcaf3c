/*
 * Decodes a PNG held in memory with libpng's simplified API, in two steps so that the size from
 * the header is checked before the pixel buffer is reserved and filled.
 */
#include <png.h>

#include <cstring>

#include "tray/icon_image.h"

namespace vx::tray {
namespace {

// Larger images are refused before any pixel memory is reserved.
constexpr std::uint32_t kMaxSide = 4096;

}  // namespace

Result<platform::TrayImage, std::string> decode_png(std::span<const std::uint8_t> png) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
    return err("cannot read the icon image: " + std::string(image.message));
  }
  if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide) {
    // A successful begin leaves read state allocated, and the finish call that would release it is
    // not reached on this path.
    png_image_free(&image);
    return err("cannot read the icon image: unusable size " + std::to_string(image.width) + "x" +
               std::to_string(image.height));
  }
  // Must be set before PNG_IMAGE_SIZE, which counts bytes by this format: 512 x 512 at four bytes
  // per pixel gives 1,048,576.
  image.format = PNG_FORMAT_RGBA;
  platform::TrayImage out;
  out.width = image.width;
  out.height = image.height;
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
    const std::string message = image.message;
    png_image_free(&image);
    return err("cannot read the icon image: " + message);
  }
  return out;
}

}  // namespace vx::tray
