// PNG decoding with the Windows Imaging Component.
#include <windows.h>
// after windows.h
#include <wincodec.h>

#include <climits>
#include <cstdio>
#include <string>

#include "tray/icon_image.h"

namespace vx::tray {
namespace {

// Larger images are refused before any pixel memory is reserved.
constexpr std::uint32_t kMaxSide = 4096;

// Owns one COM reference and releases it on scope exit, so each early return in decode_png()
// cleans up. Copying is deleted because two owners of one pointer would release it twice.
template <typename T>
struct ComPtr {
  T* p = nullptr;
  ComPtr() = default;
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ~ComPtr() {
    if (p != nullptr) {
      p->Release();
    }
  }
  // Hands the slot to a COM call that fills it. The old pointer is not released first, so use this
  // on an empty ComPtr.
  T** out() { return &p; }
  T* operator->() const { return p; }
};

// COM on this thread for the decoder's lifetime, in whatever mode the
// thread already has.
class ComScope {
 public:
  ComScope() : result_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~ComScope() {
    // Balances a successful CoInitializeEx, which includes S_FALSE for a thread already
    // initialised. After RPC_E_CHANGED_MODE this scope holds no initialisation of its own, and
    // uninitialising would undo someone else's.
    if (SUCCEEDED(result_)) {
      CoUninitialize();
    }
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  // RPC_E_CHANGED_MODE means the thread already runs COM in another mode, which still lets the
  // decoder work.
  bool usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }

 private:
  HRESULT result_;
};

std::string failure(const char* step, HRESULT result) {
  // Ten characters, "0x" and eight digits as in 0x80004005, plus the terminating zero fit in 16.
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  return std::string("cannot read the icon image: ") + step + " failed (" + code + ")";
}

}  // namespace

Result<platform::TrayImage, std::string> decode_png(std::span<const std::uint8_t> png) {
  // Declared before the ComPtr objects so that it is destroyed after them: their Release calls
  // must come before CoUninitialize.
  ComScope com;
  if (!com.usable()) {
    return err(std::string("cannot read the icon image: COM is not available"));
  }
  // The stream takes its length as a 32-bit DWORD, so a larger size would be truncated by the cast
  // below.
  if (png.size() > UINT_MAX) {
    return err(std::string("cannot read the icon image: too large"));
  }
  ComPtr<IWICImagingFactory> factory;
  HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(factory.out()));
  if (FAILED(hr)) {
    return err(failure("creating the imaging factory", hr));
  }
  ComPtr<IWICStream> stream;
  // The stream reads the caller's bytes in place, without a copy. They need to last just for this
  // call, since the pixels are copied out before it returns. With ||, a failed step stops the
  // chain and leaves its own code in hr.
  if (FAILED(hr = factory->CreateStream(stream.out())) ||
      FAILED(hr = stream->InitializeFromMemory(const_cast<BYTE*>(png.data()),
                                               static_cast<DWORD>(png.size())))) {
    return err(failure("reading the bytes", hr));
  }
  ComPtr<IWICBitmapDecoder> decoder;
  if (FAILED(hr = factory->CreateDecoder(GUID_ContainerFormatPng, nullptr, decoder.out())) ||
      FAILED(hr = decoder->Initialize(stream.p, WICDecodeMetadataCacheOnDemand))) {
    return err(failure("decoding the PNG", hr));
  }
  ComPtr<IWICBitmapFrameDecode> frame;
  if (FAILED(hr = decoder->GetFrame(0, frame.out()))) {
    return err(failure("decoding the PNG", hr));
  }
  UINT width = 0;
  UINT height = 0;
  if (FAILED(hr = frame->GetSize(&width, &height))) {
    return err(failure("reading the size", hr));
  }
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
    return err("cannot read the icon image: unusable size " + std::to_string(width) + "x" +
               std::to_string(height));
  }
  ComPtr<IWICFormatConverter> converter;
  // Whatever pixel format the frame has, the converter delivers R, G, B, A at one byte each, which
  // the buffer size and stride below rely on.
  if (FAILED(hr = factory->CreateFormatConverter(converter.out())) ||
      FAILED(hr = converter->Initialize(frame.p, GUID_WICPixelFormat32bppRGBA,
                                        WICBitmapDitherTypeNone, nullptr, 0.0,
                                        WICBitmapPaletteTypeCustom))) {
    return err(failure("converting to RGBA", hr));
  }
  platform::TrayImage out;
  out.width = width;
  out.height = height;
  // Widened to size_t before multiplying. At the 4096 x 4096 limit this is 67,108,864 bytes, so
  // the cast to UINT in CopyPixels loses nothing.
  out.rgba.resize(std::size_t{width} * height * 4);
  if (FAILED(hr = converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(out.rgba.size()),
                                        out.rgba.data()))) {
    return err(failure("copying the pixels", hr));
  }
  return out;
}

}  // namespace vx::tray
