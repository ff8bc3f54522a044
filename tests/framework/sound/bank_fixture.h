#pragma once
// Sound bank tables built in memory: id -> name records in the given order.
#include "tests/framework/io/table_test_util.h"
#include "tests/framework/sound/sound_fixture.h"

namespace soundtest {

inline Bytes BankTable(const std::vector<std::pair<std::uint32_t, std::string>>& rows)
{
    std::vector<std::uint32_t> keys;
    std::vector<std::string> records;
    for (const auto& [id, name] : rows) {
        keys.push_back(id);
        std::string r;
        iotest::PutString32(r, name);
        records.push_back(r);
    }
    const std::string file = iotest::BuildTable(1, static_cast<std::int32_t>(rows.size()), iotest::IntKeys(keys), records);
    return Bytes(file.begin(), file.end());
}

} // namespace soundtest
