#pragma once

#include "platform/uniquefd.h"
#include "tools/printeremu/emustatus.h"
#include "tools/printeremu/papersink.h"

#include <filesystem>
#include <memory>
#include <string>

namespace printeremu {

// The printed paper as files in one directory: every cut piece becomes
// receipt-NNNN.txt, numbered on from the pieces already there; the paper
// since the last cut grows in current.txt, line by line, so a killed
// emulator loses nothing that was printed.
class PaperStore : public PaperSink {
  public:
    static constexpr const char* kCurrentFileName = "current.txt";

    // Creates the directory when missing. Fails when it cannot be made or
    // read.
    static std::unique_ptr<PaperStore> open(const std::filesystem::path& directory,
                                            std::string& error);

    EmuStatus printLine(std::string_view line) override;
    EmuStatus cut() override;

    const std::filesystem::path& directory() const { return directory_; }
    std::filesystem::path currentPath() const { return directory_ / kCurrentFileName; }
    // The file the next cut will make.
    std::filesystem::path nextReceiptPath() const;

  private:
    PaperStore(std::filesystem::path directory, unsigned nextNumber)
        : directory_(std::move(directory)), nextNumber_(nextNumber) {}

    std::filesystem::path directory_;
    unsigned nextNumber_;
    platform::UniqueFd current_;
};

}  // namespace printeremu
