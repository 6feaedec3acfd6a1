#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formlet/export.h"

namespace formlet {

struct FileSignature;

// A decoded picture: 8-bit RGB pixels, rows top to bottom. A value type whose copies share
// the pixels and the cached BMP encoding, so copying is cheap. A default-constructed
// Picture is empty.
class FORMLET_EXPORT Picture {
  public:
    // An empty picture.
    Picture() = default;

    // Decodes a PNG, JPEG or BMP file. Transparent parts are blended onto white. Throws Error
    // naming the file when it cannot be read or decoded.
    static Picture Load(const std::string& path);

    // `rgb` holds width * height * 3 bytes, rows top to bottom; throws Error otherwise.
    // A zero width or height gives an empty picture.
    static Picture FromPixels(int width, int height, std::vector<std::uint8_t> rgb);

    // Whether the picture holds no pixels.
    bool empty() const { return data_ == nullptr; }
    // Size in pixels; 0 for an empty picture.
    int width() const;
    int height() const;
    // width() * height() * 3 bytes, rows top to bottom; nothing for an empty picture.
    const std::vector<std::uint8_t>& pixels() const;

    // The picture as an uncompressed 24-bit BMP file; an empty picture gives a 1x1 white one.
    // Encoded on first use and kept, shared by all copies of the picture.
    const std::string& BitmapBytes() const;

    // Writes BitmapBytes() to the file, replacing its content. A file that already holds
    // exactly those bytes is not touched, so saving the same picture again costs a
    // comparison only, and once the file has stayed unchanged for a few seconds not even that:
    // its signature (FileSignature) shows it is as it was. Throws SystemError when the file
    // cannot be written, and refuses a symbolic link or anything but a regular file at the
    // name. A file it creates gets permission bits `mode` (0600, the owner's only, unless
    // given); an existing one is narrowed to them.
    void SaveAsBitmap(const std::string& path) const;
    void SaveAsBitmap(const std::string& path, unsigned mode) const;

  private:
    struct Data;
    bool KnownToHoldBitmap(const std::string& path, const FileSignature& signature) const;
    void RememberHoldsBitmap(const std::string& path, const FileSignature& signature) const;
    std::shared_ptr<const Data> data_;
};

}  // namespace formlet
