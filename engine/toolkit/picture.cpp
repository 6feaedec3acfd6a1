#include "formlet/picture.h"

#include <chrono>
#include <climits>
#include <cstddef>
#include <mutex>
#include <optional>

#include "engine/os/files.h"
#include "formlet/error.h"

// Only the formats pictures come in are compiled; the file is read by ReadWholeFile.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#include <stb_image.h>

namespace formlet {

struct Picture::Data {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    // The BMP encoding, made on first request by whichever thread asks first.
    mutable std::once_flag encodeOnce;
    mutable std::string bitmap;
    // Files found to hold exactly the encoding, by path, with the signature they had then. A
    // page build saves its pictures every time; a file whose signature has not changed since
    // needs no comparison of its bytes.
    mutable std::mutex verifiedLock;
    mutable std::vector<std::pair<std::string, FileSignature>> verified;
};

namespace {

void PutLittleEndian(std::string& out, std::uint32_t value, int byteCount) {
    for (int i = 0; i < byteCount; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

// A BITMAPFILEHEADER + BITMAPINFOHEADER 24-bit uncompressed encoding: rows bottom to top,
// each pixel blue-green-red, each row padded to a multiple of 4 bytes.
std::string EncodeBitmap(int width, int height, const std::uint8_t* rgb) {
    constexpr std::uint64_t kHeaderSize = 14 + 40;
    const std::uint64_t rowSize = (static_cast<std::uint64_t>(width) * 3 + 3) / 4 * 4;
    const std::uint64_t imageSize = rowSize * static_cast<std::uint64_t>(height);
    if (kHeaderSize + imageSize > UINT32_MAX) throw Error("picture too large to save as BMP");

    std::string out;
    out.reserve(static_cast<std::size_t>(kHeaderSize + imageSize));
    out += "BM";
    PutLittleEndian(out, static_cast<std::uint32_t>(kHeaderSize + imageSize), 4);
    PutLittleEndian(out, 0, 4);  // reserved
    PutLittleEndian(out, static_cast<std::uint32_t>(kHeaderSize), 4);
    PutLittleEndian(out, 40, 4);  // info header size
    PutLittleEndian(out, static_cast<std::uint32_t>(width), 4);
    PutLittleEndian(out, static_cast<std::uint32_t>(height), 4);  // positive: bottom-up rows
    PutLittleEndian(out, 1, 2);                                   // planes
    PutLittleEndian(out, 24, 2);                                  // bits per pixel
    PutLittleEndian(out, 0, 4);                                   // no compression
    PutLittleEndian(out, static_cast<std::uint32_t>(imageSize), 4);
    PutLittleEndian(out, 2835, 4);  // 72 dots per inch, in dots per metre
    PutLittleEndian(out, 2835, 4);
    PutLittleEndian(out, 0, 4);  // colours used
    PutLittleEndian(out, 0, 4);  // important colours

    const std::size_t padding = static_cast<std::size_t>(rowSize) - std::size_t(width) * 3;
    for (int y = height - 1; y >= 0; --y) {
        const std::uint8_t* row = rgb + std::size_t(y) * std::size_t(width) * 3;
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* pixel = row + std::size_t(x) * 3;
            out.push_back(static_cast<char>(pixel[2]));
            out.push_back(static_cast<char>(pixel[1]));
            out.push_back(static_cast<char>(pixel[0]));
        }
        out.append(padding, '\0');
    }
    return out;
}

const std::string& EmptyPictureBitmap() {
    static const std::string bitmap = [] {
        const std::uint8_t white[3] = {255, 255, 255};
        return EncodeBitmap(1, 1, white);
    }();
    return bitmap;
}

const std::vector<std::uint8_t>& NoPixels() {
    static const std::vector<std::uint8_t> none;
    return none;
}

}  // namespace

Picture Picture::Load(const std::string& path) {
    const std::optional<std::string> bytes = ReadWholeFile(path);
    if (!bytes) throw Error("cannot read picture file " + path);
    if (bytes->size() > static_cast<std::size_t>(INT_MAX)) {
        throw Error("picture file too large: " + path);
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> rgba(
        stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes->data()),
                              static_cast<int>(bytes->size()), &width, &height, &channels, 4),
        &stbi_image_free);
    if (!rgba) {
        throw Error("cannot decode picture file " + path + ": " + stbi_failure_reason());
    }

    // Blend onto white so transparent areas show as background rather than as whatever
    // colour their invisible pixels happen to carry.
    const std::size_t pixelCount = std::size_t(width) * std::size_t(height);
    std::vector<std::uint8_t> rgb(pixelCount * 3);
    for (std::size_t i = 0; i < pixelCount; ++i) {
        const unsigned alpha = rgba.get()[i * 4 + 3];
        for (std::size_t c = 0; c < 3; ++c) {
            const unsigned value = rgba.get()[i * 4 + c];
            rgb[i * 3 + c] =
                static_cast<std::uint8_t>((value * alpha + 255 * (255 - alpha) + 127) / 255);
        }
    }
    return FromPixels(width, height, std::move(rgb));
}

Picture Picture::FromPixels(int width, int height, std::vector<std::uint8_t> rgb) {
    if (width < 0 || height < 0 || rgb.size() != std::size_t(width) * std::size_t(height) * 3) {
        throw Error("picture pixels do not match its size " + std::to_string(width) + "x" +
                    std::to_string(height));
    }
    Picture picture;
    if (width == 0 || height == 0) return picture;
    auto data = std::make_shared<Data>();
    data->width = width;
    data->height = height;
    data->rgb = std::move(rgb);
    picture.data_ = std::move(data);
    return picture;
}

int Picture::width() const { return data_ ? data_->width : 0; }

int Picture::height() const { return data_ ? data_->height : 0; }

const std::vector<std::uint8_t>& Picture::pixels() const { return data_ ? data_->rgb : NoPixels(); }

const std::string& Picture::BitmapBytes() const {
    if (!data_) return EmptyPictureBitmap();
    std::call_once(data_->encodeOnce, [this] {
        data_->bitmap = EncodeBitmap(data_->width, data_->height, data_->rgb.data());
    });
    return data_->bitmap;
}

bool Picture::KnownToHoldBitmap(const std::string& path, const FileSignature& signature) const {
    const std::lock_guard lock(data_->verifiedLock);
    for (const auto& [file, known] : data_->verified) {
        if (file == path) return known == signature;
    }
    return false;
}

void Picture::RememberHoldsBitmap(const std::string& path, const FileSignature& signature) const {
    const std::lock_guard lock(data_->verifiedLock);
    auto& verified = data_->verified;
    for (auto& [file, known] : verified) {
        if (file == path) {
            known = signature;
            return;
        }
    }
    // A picture is saved to a few files at most; beyond that the oldest is forgotten.
    constexpr std::size_t kRemembered = 8;
    if (verified.size() == kRemembered) verified.erase(verified.begin());
    verified.emplace_back(path, signature);
}

void Picture::SaveAsBitmap(const std::string& path) const {
    SaveAsBitmap(path, kOwnerOnlyFileMode);
}

void Picture::SaveAsBitmap(const std::string& path, unsigned mode) const {
    const std::string& bytes = BitmapBytes();
    // The signature is taken before the bytes are looked at: should the file change meanwhile,
    // the remembered signature is an older one and the next save compares again.
    std::optional<FileSignature> signature = SignatureOfFile(path);
    if (data_ && signature && KnownToHoldBitmap(path, *signature)) return;
    if (!FileHoldsExactly(path, bytes)) {
        OverwriteFileInPlace(path, bytes, mode);
        signature = SignatureOfFile(path);
    }
    // A file changed within the last moments may change again without its signature showing
    // it; it is remembered only once its last change has settled.
    if (data_ && signature && SignatureIsSettled(*signature, std::chrono::system_clock::now())) {
        RememberHoldsBitmap(path, *signature);
    }
}

}  // namespace formlet
