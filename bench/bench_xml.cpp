// Reading a 5 MB game-style XML document through CXmlReader with a dialect-like handler,
// against Expat's own parse of the same bytes with handlers doing the same work (the same
// attribute look-ups copied out and read as numbers, the element texts gathered and measured).
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <expat.h>
#include <string>

#include "framework/io/xml_reader.h"

namespace {

// A map-like document: entities with numeric attributes, a Japanese name on some of them, and
// a script text body.
const std::string& Document()
{
    // Built once on the first call and then shared, so both benchmarks parse the same bytes. They
    // fetch it before their loops, which keeps the building out of the timing.
    static const std::string doc = [] {
        std::string d = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<mpml name=\"field01\">\n";
        // The size is tested before each entity, so the text passes 5 MiB by less than one entity,
        // plus the closing tag.
        for (int i = 0; d.size() < 5u * 1024 * 1024; ++i) {
            // Entity 1000 gets x="23.25" (1000 % 977) and z="61.5" (1000 % 313).
            d += "\t<entity id=\"" + std::to_string(i) + "\" type=\"npc\" x=\"" + std::to_string(i % 977) +
                 ".25\" y=\"0.0\" z=\"" + std::to_string(i % 313) + ".5\" name=\"";
            // Each of the two Japanese characters takes three bytes in UTF-8, so entity 4 adds 7
            // bytes to the name total and entity 5, "villager5", adds 9.
            d += (i % 4 == 0) ? "\xe6\x9d\x91\xe4\xba\xba" + std::to_string(i) : "villager" + std::to_string(i);
            // The escaped quotes make Expat hand the script over in several pieces, so a handler
            // has to gather them. Unescaped, the body measures 22 bytes.
            d += "\">\n\t\t<script>talk(&quot;hello&quot;)\nwait(30)</script>\n\t\t<hit r=\"1.5\" h=\"2\"/>\n\t</entity>\n";
        }
        d += "</mpml>\n";
        return d;
    }();
    return doc;
}

// Text that does not begin with a number leaves v at 0, and anything after the number is ignored.
// from_chars takes no account of the locale.
double Number(const std::string& text)
{
    double v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

class MapReader : public bren::CXmlReader {
public:
    double sum = 0;
    std::size_t names = 0;
    std::size_t scripts = 0;

    void OnStartElement(const char* name, const char** attributes) override
    {
        std::string value;
        // The first letter is enough to tell the elements apart here: mpml, entity, script and hit
        // all differ in it. A new element in Document() must keep that true for both handlers.
        if (name[0] == 'e') {
            for (const char* key : {"x", "y", "z"})
                if (GetAttribute(attributes, key, value))
                    sum += Number(value);
            if (GetAttribute(attributes, "id", value))
                sum += Number(value);
            // The value is not used. The look-up and copy are part of the measured work, and
            // WorkStart does the same.
            GetAttribute(attributes, "type", value);
            if (GetAttribute(attributes, "name", value))
                names += value.size();
        }
        else if (name[0] == 'h' && GetAttribute(attributes, "r", value)) {
            sum += Number(value);
        }
    }
    bool OnTextBeforeEnd(const char* name, const std::string& text) override
    {
        if (name[0] == 's')
            scripts += text.size();
        return true;
    }
};

void BM_CXmlReader(benchmark::State& state)
{
    const std::string& doc = Document();
    // One reader serves all iterations and its totals are not reset, so they grow with the
    // iteration count and are no check on a single parse.
    MapReader reader;
    for (auto _ : state) {
        if (reader.Parse(doc.data(), static_cast<int>(doc.size()), true) != 1)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(reader.sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}

// The handler's work done straight on Expat: what MapReader asks of the reader, by hand.
struct ExpatWork {
    double sum = 0;
    std::size_t names = 0;
    std::size_t scripts = 0;
    std::string text;

    // Expat passes names and values alternately, ended by a null name, hence the step of two. When
    // the name is absent, value keeps what it held before.
    static bool Find(const XML_Char** attributes, const char* name, std::string& value)
    {
        for (const XML_Char** a = attributes; a[0]; a += 2)
            if (a[0][0] == name[0] && std::strcmp(a[0], name) == 0) {
                value.assign(a[1]);
                return true;
            }
        return false;
    }
};

void XMLCALL WorkStart(void* ud, const XML_Char* name, const XML_Char** attributes)
{
    auto& w = *static_cast<ExpatWork*>(ud);
    // Clearing at both start and end tags leaves only the text directly before an end tag: the
    // line break and tabs ahead of <script> are dropped and do not count.
    w.text.clear();
    std::string value;
    if (name[0] == 'e') {
        for (const char* key : {"x", "y", "z"})
            if (ExpatWork::Find(attributes, key, value))
                w.sum += Number(value);
        if (ExpatWork::Find(attributes, "id", value))
            w.sum += Number(value);
        ExpatWork::Find(attributes, "type", value);
        if (ExpatWork::Find(attributes, "name", value))
            w.names += value.size();
    }
    else if (name[0] == 'h' && ExpatWork::Find(attributes, "r", value)) {
        w.sum += Number(value);
    }
}
void XMLCALL WorkEnd(void* ud, const XML_Char* name)
{
    auto& w = *static_cast<ExpatWork*>(ud);
    if (name[0] == 's')
        w.scripts += w.text.size();
    w.text.clear();
}
void XMLCALL WorkText(void* ud, const XML_Char* bytes, int length)
{
    // The bytes are not null-terminated and may be just a part of the text, so they are appended
    // by length.
    static_cast<ExpatWork*>(ud)->text.append(bytes, static_cast<std::size_t>(length));
}

void BM_ExpatSameWork(benchmark::State& state)
{
    const std::string& doc = Document();
    ExpatWork work;
    XML_Parser parser = XML_ParserCreate(nullptr);
    for (auto _ : state) {
        // The reset lets one parser serve every iteration, but it also drops the user data and
        // handlers, which is why they are set again each time.
        XML_ParserReset(parser, nullptr);
        XML_SetUserData(parser, &work);
        XML_SetElementHandler(parser, WorkStart, WorkEnd);
        XML_SetCharacterDataHandler(parser, WorkText);
        if (XML_Parse(parser, doc.data(), static_cast<int>(doc.size()), 1) != XML_STATUS_OK)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(work.sum);
    }
    XML_ParserFree(parser);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}

BENCHMARK(BM_ExpatSameWork)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CXmlReader)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
