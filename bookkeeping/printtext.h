#pragma once

#include "codec/bytes.h"
#include "records/counterblock.h"
#include "records/modeldata.h"
#include "records/regdata.h"
#include "records/sectiontotals.h"
#include "state/printdocument.h"
#include "state/printstyle.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The printed blocks that documents and reports share: the registration
// data's heading and requisites, the model and copy lines, and the three
// totals layouts. Everything is code page 866; nothing here reads a file.
namespace printtext {

// The flag bytes of the lines the documents and reports print.
inline constexpr std::uint8_t kNormal = PrintStyle::kHostStyle;
inline constexpr std::uint8_t kCentred = PrintStyle::kCentered;
inline constexpr std::uint8_t kCentredBold = PrintStyle::kCentered | PrintStyle::kBold;
inline constexpr std::uint8_t kCentredBoldEnlarged = kCentredBold | PrintStyle::kEnlarged;
inline constexpr std::uint8_t kEnlarged = PrintStyle::kEnlarged | PrintStyle::kHostStyle;

inline constexpr std::uint8_t kLargeCharFont = 0;
inline constexpr std::uint8_t kSmallFont = 1;

// The default style with these flags and font.
PrintStyle style(std::uint8_t flags, std::uint8_t font = kSmallFont);
// A document of one line in that style.
PrintDocument line(const std::string& text, std::uint8_t flags, std::uint8_t font = kSmallFont);

// A kopeck count as it prints: "1.50", "-0.05".
std::string amountText(std::int64_t kopecks);
// Seconds since the epoch in local time, "%d.%m.%Y %H:%M:%S".
std::string dateTimeText(std::uint32_t secondsSinceEpoch);

// The user's name, place and address of settlement, centred, one line
// each; nothing for a record that is not valid.
std::optional<PrintDocument> headingBlock(const RegData& reg);
// The taxpayer number and the registration number; nothing for a record
// that is not valid.
std::optional<PrintDocument> requisitesBlock(const RegData& reg);

// The model name, a tab and the serial number.
PrintDocument modelLine(const ModelData& model);
// "(КОПИЯ)", centred and bold.
PrintDocument copyLine();

// Which period a counter block holds; it decides the heading and whether
// the number of shifts is printed.
enum class BlockHeading { Shift, SinceRegistration };

// The printed word of operation kind 0 to 3; empty for any other kind.
std::string operationKindWord(std::size_t kind);

// Each layout is a run of documents to render one after another; given no
// block it is empty.
std::vector<PrintDocument> blockTotals(const CounterBlock* block, BlockHeading heading,
                                       const RegData& reg);
std::vector<PrintDocument> summaryTotals(const CounterSummary* summary);
// The name of section 1 to 20 from the sections table; empty when it is not
// defined.
using SectionNameLookup = std::function<std::string(int section)>;
// Needs exactly four records, one per operation kind 0 to 3.
std::vector<PrintDocument> sectionTotals(const std::vector<SectionTotals>& records,
                                         const SectionNameLookup& sectionName);

// The documents' renderings without cut, one after another.
Bytes render(const std::vector<PrintDocument>& documents);

}  // namespace printtext
