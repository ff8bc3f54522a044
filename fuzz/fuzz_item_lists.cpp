// libFuzzer harness: arbitrary text read by the item list readers. The first byte picks the
// reader: 0 a plain list, 1 a slotted bag of twelve, 2 a depot (each through Load), 3 a list
// nested in a larger document, 4 one item document, 5 an equipment list. Whatever a list holds
// is written back and read again, and its mob cores build their act rows and AI definitions.
// The item, region and enemy tables are the sample's (sample/cr/boot.cr beside the harness's
// build folder) when it is there, so that every category builds real items with slots.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>

#include "framework/core/exception.h"
#include "framework/io/archive.h"
#include "framework/io/xml_reader.h"
#include "game/resource/media.h"
#include "game/data/enemy_spawn.h"
#include "game/data/enemy_tables.h"
#include "game/data/region_tables.h"
#include "game/item/item_list.h"
#include "game/item/item_tables.h"
#include "game/item/itml_reader.h"
#include "game/item/mob_core.h"
#include "fuzz/fuzz_support.h"

namespace {

void Setup()
{
    static const bool done = [] {
        fuzzsupport::MountMemoryFiles("item_lists");
        const auto boot = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "sample" /
                          "cr" / "boot.cr";
        bren::ref_object<bren::CArchive> archive(new bren::CArchive());
        if (archive->Load(boot.string())) {
            thv::GetMountList()->Add(bren::ProviderRef(archive));
            thv::LoadRegionTable();
            thv::LoadNormalItemTable();
            thv::LoadImportantItemTable();
            thv::LoadTuneTable();
            thv::LoadEquipTable();
            thv::LoadSkillTable();
            thv::LoadMagicTable();
            thv::LoadEnemyTable();
        }
        return true;
    }();
    (void)done;
}

std::string Text(const bren::XmlNodeRef& node)
{
    std::ostringstream out;
    if (node)
        node->Write(out, "");
    return out.str();
}

void Exercise(const thv::CItemList& list)
{
    for (const thv::ItemRef& item : list.GetEntries()) {
        auto* core = dynamic_cast<thv::CMobCore*>(item.get());
        if (core == nullptr)
            continue;
        (void)core->GetSkillNameRows();
        (void)core->GetAiDefinition();
    }
}

std::size_t CountItems(thv::CItemListBase& list)
{
    thv::CItemList all;
    list.Select(all, thv::CItemFlagFilter(0xFF));
    return all.GetEntries().size();
}

// Written back, the container reads again to as many items (values may be drawn anew: an IP of
// 0 is not written).
template <class List>
void RoundTrip(List& list)
{
    const std::string text = Text(list.CreateXml("fuzz"));
    List again;
    if (!again.Load(text) || CountItems(again) != CountItems(list))
        __builtin_trap();
}

class Owner final : public bren::CXmlReader {
public:
    void OnStartElement(const char* name, const char**) override
    {
        if (std::string(name) == "itemlist")
            list.BeginNestedParse(*this);
    }
    thv::CItemList list;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Setup();
    if (size == 0)
        return 0;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    thv::ClearDroppedIds();
    try {
        switch (data[0] % 6) {
        case 0:
        case 1: {
            thv::CItemList list(data[0] % 6 == 1);
            thv::CItemDepot overflow;
            if (list.IsSlotted())
                list.SetSlotCount(12, overflow);
            if (list.Load(input)) {
                Exercise(list);
                RoundTrip(list);
                list.SetSlotCount(3, overflow);
            }
            break;
        }
        case 2: {
            thv::CItemDepot depot;
            if (depot.Load(input)) {
                thv::CItemList all;
                depot.Select(all, thv::CItemFlagFilter(0xFF));
                Exercise(all);
                RoundTrip(depot);
            }
            break;
        }
        case 3: {
            Owner owner;
            owner.Parse(input.data(), static_cast<int>(input.size()), true);
            owner.list.EndNestedParse();
            Exercise(owner.list);
            break;
        }
        case 4: {
            thv::CItmlReader reader;
            const thv::ItemRef item = reader.Read(input);
            reader.EndItem();
            if (item)
                (void)Text(item->CreateXml());
            break;
        }
        default: {
            thv::CEquipListReader reader;
            reader.Load(input);
            (void)reader.Find(80);
            break;
        }
        }
    } catch (const bren::Common::CException&) {
        // Missing required attributes and files are reported this way.
    }
    thv::ReleaseMobAiDefinitions();
    return 0;
}
