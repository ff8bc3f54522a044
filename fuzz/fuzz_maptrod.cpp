// A save document of any bytes through a save-reader stub that hands each "maptrod" element to
// the explored-map record of a 4 x 3 chip map (attributes, hand-over, text), then writes every
// record back and reads the written element again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "game/data/map_table.h"
#include "game/player/xml_attributes.h"
#include "game/world/map/maptrod.h"

namespace {

const thv::CMapRecord& Map()
{
    static const thv::CMapRecord map = [] {
        fuzzsupport::MemoryFiles* files = fuzzsupport::MountMemoryFiles("maptrod");
        files->files["fuzz.mpml"] = "<mpml><geography id=\"0\"><chip prefix=\"p\" width=\"4\" height=\"3\">"
                                    "1,1,1,1,1,1,1,1,1,1,1,1,</chip></geography></mpml>";
        thv::CMapRecord r;
        r.name = "fuzz.mpml";
        r.minimapSource = "p";
        const float scale = 1.0f;
        std::memcpy(&r.minimapScale, &scale, 4);
        return r;
    }();
    return map;
}

class SaveReader : public bren::CXmlReader {
public:
    void OnStartElement(const char* name, const char** attributes) override
    {
        if (std::string(name) != "maptrod")
            return;
        std::uint8_t area = 0, floor = 0, inner = 0;
        if (!thv::GetAttributeByte(*this, attributes, "area", area) ||
            !thv::GetAttributeByte(*this, attributes, "floor", floor) ||
            !thv::GetAttributeByte(*this, attributes, "inner", inner))
            return;
        records.push_back(thv::MaptrodRef(new thv::CMaptrod(&Map(), this)));
    }
    std::vector<thv::MaptrodRef> records;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Map();
    std::vector<thv::MaptrodRef> records;
    {
        SaveReader reader;
        reader.Parse(reinterpret_cast<const char*>(data), int(size), true);
        records = reader.records;
        // A parse that stopped inside an element gives the hand-over back before the reader goes.
        for (const thv::MaptrodRef& r : records)
            r->EndRead();
    }
    for (const thv::MaptrodRef& r : records) {
        std::ostringstream out;
        r->Write()->Write(out, "");
        const std::string text = out.str();
        SaveReader again;
        if (again.Parse(text.data(), int(text.size()), true) != 1 || again.records.size() != 1 ||
            again.records[0]->GetCells() != r->GetCells())
            __builtin_trap(); // what the record writes it must read back
        r->Fill(data[0] % 100);
        r->VisitAt(D3DXVECTOR3(float(size % 17) - 2.0f, 0.0f, float(size % 13) - 2.0f));
    }
    return 0;
}
