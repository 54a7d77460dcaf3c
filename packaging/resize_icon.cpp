// Build tool: writes the icon artwork at a smaller square size for the
// desktop's icon theme. Each output pixel is the area-weighted mean of the
// source pixels it covers, taken over premultiplied colour so that
// transparent pixels do not darken the edges.
//
//   resize_icon INPUT.png SIZE OUTPUT.png
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Pixel (x, y) starts at index (y * width + x) * 4, so `pixels` must hold width * height * 4
// values.
struct Image {
  unsigned width = 0;
  unsigned height = 0;
  std::vector<double> pixels;  // premultiplied RGBA in [0, 1], rows top to bottom
};

// Returns false after printing libpng's message; `image` is written only once the whole file has
// been decoded.
bool read_png(const char* path, Image& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, path) == 0) {
    std::fprintf(stderr, "resize_icon: %s: %s\n", path, png.message);
    return false;
  }
  // The format has to be chosen before PNG_IMAGE_SIZE, which computes the buffer size from it.
  // libpng converts other colour types to these four 8-bit channels.
  png.format = PNG_FORMAT_RGBA;
  std::vector<png_byte> bytes(PNG_IMAGE_SIZE(png));
  if (png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr) == 0) {
    std::fprintf(stderr, "resize_icon: %s: %s\n", path, png.message);
    return false;
  }
  image.width = png.width;
  image.height = png.height;
  image.pixels.resize(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    const double alpha = bytes[i + 3] / 255.0;
    for (std::size_t c = 0; c < 3; ++c) {
      // A colour byte of 200 under alpha 128 is stored as 200/255 * 128/255, about 0.394.
      image.pixels[i + c] = bytes[i + c] / 255.0 * alpha;
    }
    image.pixels[i + 3] = alpha;
  }
  return true;
}

bool write_png(const char* path, const Image& image) {
  std::vector<png_byte> bytes(image.pixels.size());
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    const double alpha = image.pixels[i + 3];
    for (std::size_t c = 0; c < 4; ++c) {
      // Undoes the premultiplication. A fully transparent pixel has no colour to recover and would
      // divide by zero, so it is written as black.
      const double value = c == 3 ? alpha : (alpha > 0 ? image.pixels[i + c] / alpha : 0.0);
      // Summed weights can land slightly above 1. Without the cap, a value of 1.003 would round to
      // 256 and wrap to 0 in a png_byte.
      bytes[i + c] = static_cast<png_byte>(std::lround(std::fmin(1.0, value) * 255.0));
    }
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  png.format = PNG_FORMAT_RGBA;
  if (png_image_write_to_file(&png, path, 0, bytes.data(), 0, nullptr) == 0) {
    std::fprintf(stderr, "resize_icon: %s: %s\n", path, png.message);
    return false;
  }
  return true;
}

// Weights of the source columns (or rows) covered by each of `to` output
// columns when `from` source columns are shrunk onto them.
struct Span {
  // weights[k] belongs to source column first + k.
  unsigned first = 0;
  std::vector<double> weights;  // sum to 1
};
// Shrinking 5 columns to 2 gives a scale of 2.5. Output 0 covers 0 to 2.5 with weights 0.4, 0.4,
// 0.2; output 1 starts at column 2 with 0.2, 0.4, 0.4, so column 2 is shared between both. `to`
// must not be zero.
std::vector<Span> spans(unsigned from, unsigned to) {
  const double scale = static_cast<double>(from) / to;
  std::vector<Span> result(to);
  for (unsigned out = 0; out < to; ++out) {
    const double begin = out * scale;
    const double end = begin + scale;
    auto& span = result[out];
    span.first = static_cast<unsigned>(begin);
    // The test against `from` matters when rounding puts the last `end` just past the source edge;
    // without it, shrink would read beyond the row.
    for (unsigned in = span.first; in < from && in < end; ++in) {
      const double covered = std::fmin(end, in + 1.0) - std::fmax(begin, static_cast<double>(in));
      span.weights.push_back(covered / scale);
    }
  }
  return result;
}

// Works in two passes, first across columns into `wide`, then down rows. A source pixel's final
// weight is its column weight times its row weight, the same as weighting by covered area
// directly.
Image shrink(const Image& source, unsigned size) {
  const auto columns = spans(source.width, size);
  const auto rows = spans(source.height, size);
  // The buffer starts at zero because the loops below add into it.
  Image wide{size, source.height, std::vector<double>(std::size_t{size} * source.height * 4)};
  for (unsigned y = 0; y < source.height; ++y) {
    for (unsigned x = 0; x < size; ++x) {
      for (std::size_t k = 0; k < columns[x].weights.size(); ++k) {
        const auto* in = &source.pixels[(std::size_t{y} * source.width + columns[x].first + k) * 4];
        auto* out = &wide.pixels[(std::size_t{y} * size + x) * 4];
        for (int c = 0; c < 4; ++c) {
          out[c] += in[c] * columns[x].weights[k];
        }
      }
    }
  }
  Image result{size, size, std::vector<double>(std::size_t{size} * size * 4)};
  for (unsigned y = 0; y < size; ++y) {
    for (std::size_t k = 0; k < rows[y].weights.size(); ++k) {
      for (unsigned x = 0; x < size; ++x) {
        const auto* in = &wide.pixels[((rows[y].first + k) * size + x) * 4];
        auto* out = &result.pixels[(std::size_t{y} * size + x) * 4];
        for (int c = 0; c < 4; ++c) {
          out[c] += in[c] * rows[y].weights[k];
        }
      }
    }
  }
  return result;
}

}  // namespace

// Exits with 2 for bad arguments and 1 when reading or writing fails. The artwork is read first
// because the size check needs its dimensions.
int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: resize_icon INPUT.png SIZE OUTPUT.png\n");
    return 2;
  }
  Image source;
  if (!read_png(argv[1], source)) {
    return 1;
  }
  const long size = std::strtol(argv[2], nullptr, 10);
  // Text without a leading number parses as 0 and is refused here. The upper bounds keep the scale
  // in spans at 1 or more.
  if (size <= 0 || size > static_cast<long>(source.width) ||
      size > static_cast<long>(source.height)) {
    std::fprintf(stderr, "resize_icon: size %s is not between 1 and the artwork's size\n", argv[2]);
    return 2;
  }
  return write_png(argv[3], shrink(source, static_cast<unsigned>(size))) ? 0 : 1;
}
