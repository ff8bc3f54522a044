#include "game/data/placeholder_table.h"

#include "framework/core/exception.h"
#include "framework/io/stream_util.h"
#include "framework/io/table_file.h"
#include "game/app/media.h"

namespace thv {

namespace {

// Keys and records are skipped: only the header, the key block and the offset table count.
class CUncheckedTable : public bren::CKeyedTable {
public:
    bool ReadKey(bren::CStream&, std::int32_t) override { return true; }
    bool ParseRecord(bren::CStream&, std::int32_t) override { return true; }
};

} // namespace

std::vector<std::string>& PlaceholderTableJournal()
{
    static std::vector<std::string> journal;
    return journal;
}

void LoadPlaceholderTable(const std::string& name)
{
    CUncheckedTable table;
    LoadTableResource(name, table);
    PlaceholderTableJournal().push_back(name);
}

} // namespace thv
