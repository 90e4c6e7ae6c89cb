#include "print/printstyle.h"
#include "workers/printtext.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/documentfixtures.h"

namespace {

using testing_support::cp;
using Lines = std::vector<std::string>;

TEST(RegDataPrint, BlocksOfAValidRecord) {
    const RegData reg = testing_support::regWithTaxRates();
    const std::optional<PrintDocument> heading = printtext::headingBlock(reg);
    ASSERT_TRUE(heading.has_value());
    EXPECT_EQ(heading->lines(), (Lines{"OOO Romashka", "Shop 1", "Moscow"}));
    EXPECT_TRUE(heading->style().hasFlag(PrintStyle::kCentered));
    EXPECT_EQ(heading->style().font(), 1);
    EXPECT_EQ(heading->style().paperWidth(), defaultPaperWidth());

    const std::optional<PrintDocument> requisites = printtext::requisitesBlock(reg);
    ASSERT_TRUE(requisites.has_value());
    EXPECT_EQ(requisites->lines(), (Lines{cp("ИНН\t7701234567"), cp("ФН\t0000000001012345")}));
}

TEST(RegDataPrint, InvalidRecordPrintsNothing) {
    RegData reg = testing_support::regWithTaxRates();
    reg.setRegDateTime(0x80000000u);
    EXPECT_FALSE(printtext::headingBlock(reg).has_value());
    EXPECT_FALSE(printtext::requisitesBlock(reg).has_value());
    EXPECT_FALSE(printtext::headingBlock(RegData()).has_value());
}

}  // namespace
