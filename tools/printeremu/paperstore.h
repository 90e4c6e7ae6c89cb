#pragma once

#include "platform/uniquefd.h"
#include "tools/printeremu/emustatus.h"
#include "tools/printeremu/escposinterpreter.h"
#include "tools/printeremu/paperpicture.h"
#include "tools/printeremu/papersink.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace printeremu {

// Reads a file of printer bytes whole: a receipt-NNNN.bin, current.bin or
// any capture, refusing one far larger than printed paper ever is.
EmuStatus readPrinterBytes(const std::filesystem::path& path, std::string& bytes);

// The printed paper as files in one directory: every cut piece becomes
// receipt-NNNN.txt, its picture receipt-NNNN.png and the bytes that printed
// it receipt-NNNN.bin, numbered on from the pieces already there. The paper
// since the last cut grows in current.txt line by line and its bytes in
// current.bin, so a killed emulator loses nothing that was printed.
class PaperStore : public PaperSink {
  public:
    static constexpr const char* kCurrentFileName = "current.txt";
    static constexpr const char* kCurrentBytesName = "current.bin";

    struct Options {
        int paperWidthMm = kDefaultPaperWidthMm;
        // The fonts to draw the pictures with; none keeps the paper as text
        // and bytes only.
        std::shared_ptr<const PaperFonts> fonts;
        // Where the count of marked unknown bytes goes at every cut.
        LogSink log;
    };

    // Creates the directory when missing. Fails when it cannot be made or
    // read.
    static std::unique_ptr<PaperStore> open(const std::filesystem::path& directory,
                                            std::string& error) {
        return open(directory, Options{}, error);
    }
    static std::unique_ptr<PaperStore> open(const std::filesystem::path& directory, Options options,
                                            std::string& error);

    EmuStatus printLine(const PrintedLine& line) override;
    EmuStatus cut() override;
    void markUnknown(std::size_t cellIndex, std::string_view hexBytes) override;
    EmuStatus keepBytes(const std::uint8_t* data, std::size_t size) override;

    const std::filesystem::path& directory() const { return directory_; }
    std::filesystem::path currentPath() const { return directory_ / kCurrentFileName; }
    std::filesystem::path currentBytesPath() const { return directory_ / kCurrentBytesName; }
    // The text file the next cut will make; its picture and bytes go beside
    // it with the extensions .png and .bin.
    std::filesystem::path nextReceiptPath() const;

  private:
    class LeftoverPaper;

    PaperStore(std::filesystem::path directory, unsigned nextNumber, Options options);
    void redrawLeftover();
    EmuStatus moveCurrent(const std::filesystem::path& current,
                          const std::filesystem::path& receipt);

    std::filesystem::path directory_;
    unsigned nextNumber_;
    Options options_;
    platform::UniqueFd current_;
    platform::UniqueFd currentBytes_;
    std::optional<PaperPicture> picture_;
};

}  // namespace printeremu
