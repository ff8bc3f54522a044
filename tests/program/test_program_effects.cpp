/*
 * Checks the start-up load of the effect table by its log, first with the sample's own table and
 * then with one record spoilt. The place to damage is found by parsing the table with CMtaTable,
 * so it follows the record if the rows before it change size.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/io/stream.h"
#include "framework/scene/mta_table.h"
#include "tests/support/sample_copy.h"

namespace {

TEST(ProgramEffects, TheSampleEffectTableLoads)
{
    thvtest::SampleCopy copy;
    ASSERT_EQ(copy.RunGame({"--frames", "30"}), 0);
    const std::string log = copy.Log();
    EXPECT_EQ(log.find("Failed Load:korvas2.mta"), std::string::npos) << log;
    EXPECT_EQ(log.find("NotFound:"), std::string::npos) << log;
}

TEST(ProgramEffects, ADamagedEffectRecordIsLoggedByIdAndTheGameStillStarts)
{
    thvtest::SampleCopy copy;
    // Row 101's first column: its key count (after the name, the form, the code count and one
    // code) promises far more keys than the file holds.
    copy.RepackDamaged("boot", {"korvas2.mta"}, [](const std::string& original) {
        std::string bytes = original;
        bren::CMemoryStream s(reinterpret_cast<const std::uint8_t*>(bytes.data()), std::uint32_t(bytes.size()),
                              bren::STREAM_GENERIC_READ, bren::GROWTH_FIXED);
        bren::CMtaTable table(s);
        const bren::CMtaRow* row = table.FindById(101);
        // Without a row 101 the bytes go back unchanged, and the missing log line then fails the
        // test.
        if (!row)
            return bytes;
        const std::size_t column = std::size_t(row->ColumnOffsetAt(0));
        const std::size_t nameLength =
            std::uint8_t(bytes[column]) | std::size_t(std::uint8_t(bytes[column + 1])) << 8;
        // Skips the two length bytes, the name and three single bytes: a column at 200 with a
        // 5-byte name puts the count at 210.
        const std::size_t count = column + 2 + nameLength + 3;
        bytes[count] = char(0xFF);
        bytes[count + 1] = char(0xFF);
        return bytes;
    });

    ASSERT_EQ(copy.RunGame({"--frames", "30"}), 0);
    const std::string log = copy.Log();
    EXPECT_NE(log.find("Failed Load:korvas2.mta id:101\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Failed Initialize"), std::string::npos) << log;
}

} // namespace
