#include "tools/printeremu/pngwriter.h"

#include "platform/uniquefile.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <string>
#include <system_error>

#include <png.h>

namespace printeremu {
namespace {

// Palette entries in the order of Dot.
constexpr png_color kPalette[] = {
    {255, 255, 255},  // paper
    {0, 0, 0},        // ink
    {220, 0, 0},      // marker
};
constexpr int kPaletteEntries = 3;
constexpr int kBitDepth = 2;
// Receipts are mostly blank rows and runs of one colour: fast compression
// loses little on them, and keeps a long receipt well inside its time.
constexpr int kCompressionLevel = 3;

struct PngFailure {
    char message[256] = {};
};

void onPngError(png_structp png, png_const_charp message) {
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    std::snprintf(failure->message, sizeof failure->message, "%s", message);
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp, so this frame holds nothing with a
// destructor: the rows and the file belong to the caller.
bool encode(std::FILE* file, PaperPicture::Rows& rows, const PaperPicture& picture,
            PngFailure& failure) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, onPngError, onPngWarning);
    if (png == nullptr) {
        std::snprintf(failure.message, sizeof failure.message, "cannot start libpng");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(failure.message, sizeof failure.message, "cannot start libpng");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.widthDots()),
                 static_cast<png_uint_32>(picture.heightDots()), kBitDepth, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, kPalette, kPaletteEntries);
    png_set_pHYs(png, info, static_cast<png_uint_32>(kDotsPerMm * 1000),
                 static_cast<png_uint_32>(kDotsPerMm * 1000), PNG_RESOLUTION_METER);
    png_set_compression_level(png, kCompressionLevel);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    // The rows hold one dot per byte; libpng packs four into each byte.
    png_set_packing(png);
    while (const std::uint8_t* row = rows.next()) {
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

EmuStatus writePicturePng(const std::filesystem::path& path, const PaperPicture& picture) {
    const std::filesystem::path temporary = path.string() + ".new";
    platform::UniqueFile file = platform::UniqueFile::open(temporary.string(), "wb");
    if (!file.isValid()) {
        return EmuStatus::error("cannot create " + temporary.string() + ": " + errnoText(errno));
    }
    PaperPicture::Rows rows(picture);
    PngFailure failure;
    const bool encoded = encode(file.get(), rows, picture, failure);
    const int closed = file.reset();
    std::error_code ignored;
    if (!encoded || closed != 0) {
        std::filesystem::remove(temporary, ignored);
        return EmuStatus::error("cannot write " + temporary.string() + ": " +
                                (encoded ? errnoText(errno) : std::string(failure.message)));
    }
    std::error_code failed;
    std::filesystem::rename(temporary, path, failed);
    if (failed) {
        std::filesystem::remove(temporary, ignored);
        return EmuStatus::error("cannot move " + temporary.string() + " to " + path.string() +
                                ": " + failed.message());
    }
    return EmuStatus::ok();
}

}  // namespace printeremu
