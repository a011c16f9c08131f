// The inspector's document of a capture: header, calls with their argument trees, regions and, at each
// erg, what the erg queries answer and the pipeline state the host was told about; then its text form.
#include "Document.h"

#include "DrawState.h"
#include "GraphSpool.h"
#include "JsonStream.h"
#include "HeaderFields.h"
#include "Names.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <map>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <unordered_map>

namespace inspector
{
namespace
{

using Json = nlohmann::ordered_json;

// Memory ran out while the library answered a shader query; its line needs no memory of its own.
struct ShadersNotRead final : std::bad_alloc
{
    // Keeps the pointer and copies nothing, so the text must outlive the exception. ShaderKeys
    // passes string literals, which last for the whole run.
    explicit ShadersNotRead(const char* what) : m_what(what) {}
    const char* what() const noexcept override { return m_what; }
    const char* m_what;
};

// A value of a parameter node as text: by its kind, never a locale-dependent form.
std::string ValueText(const CallParam& param)
{
    // std::to_chars writes no terminating zero, so each result is built from the start of this
    // buffer and the end pointer the call returns. Forty characters are ample: a signed 64-bit
    // number needs at most 20, and nine significant digits with sign, point and exponent need
    // fewer still.
    char text[40];
    switch (param.kind)
    {
    case CallParamKind::Signed:
        return std::string(text, std::to_chars(text, text + sizeof text, param.value.s).ptr);
    case CallParamKind::Unsigned:
        // GuidText reads this text back in base 16, so a change of the unsigned form has to be
        // matched there.
        return Hex(param.value.u);
    case CallParamKind::Float:
        // Infinities and NaN get fixed words here. NaN must be asked for first: it compares false
        // with 0, so the second test alone would call it -inf.
        if (!std::isfinite(param.value.f))
            return std::isnan(param.value.f) ? "nan" : param.value.f > 0 ? "inf" : "-inf";
        // Nine significant digits, as printf's %.9g writes them.
        return std::string(
            text, std::to_chars(text, text + sizeof text, param.value.f, std::chars_format::general, 9).ptr);
    // A node of kind None or Text has no number. What a Text node carries is in node.text, which
    // Tree and WriteNode write separately.
    default:
        return "";
    }
}

// The order here is the order in which WriteRegions writes the sections, in both forms. A type
// added here needs a case in RegionTypeName as well, because the default there answers
// "submissions".
constexpr int kRegionTypes[] = {vastel::kRegionErg, vastel::kRegionRenderTargetSpan,
                                vastel::kRegionCommandListRun, vastel::kRegionPipelineSpan,
                                vastel::kRegionSubmission};

const char* RegionTypeName(int type)
{
    switch (type)
    {
    case vastel::kRegionErg:
        return "ergs";
    case vastel::kRegionRenderTargetSpan:
        return "render-target spans";
    case vastel::kRegionCommandListRun:
        return "command-list runs";
    case vastel::kRegionPipelineSpan:
        return "pipeline spans";
    default:
        return "submissions";
    }
}

// Categories as the library's call category tables assign them.
constexpr Named kCategories[] = {{0, "clear or render pass"},
                                 {1, "draw"},
                                 {2, "dispatch"},
                                 {3, "ray dispatch"},
                                 {4, "acceleration structure build"},
                                 {5, "indirect"},
                                 {6, "copy"},
                                 {9, "barrier or query resolve"},
                                 {10, "meta command"},
                                 {14, "pipeline change"},
                                 {15, "command list"},
                                 {17, "present"},
                                 {18, "submission"},
                                 {20, "marker"},
                                 {21, "frame marker"},
                                 {24, "begin event"},
                                 {25, "end event"},
                                 {27, "command-list lifetime"},
                                 {28, "other"}};
// An erg's kind is its call's category; an indirect execution takes its command list's API group (1
// graphics, 2 compute, 15 none), and 5 is a bundle.
constexpr Named kErgKinds[] = {{0, "clear or render pass"},
                               {1, "draw"},
                               {2, "dispatch"},
                               {3, "ray dispatch"},
                               {4, "acceleration structure build"},
                               {5, "bundle"},
                               {6, "copy"},
                               {9, "barrier or query resolve"},
                               {10, "meta command"},
                               {15, "no API group"}};
// What an argument node's value is, as the host contract's CallParamKind numbers it.
constexpr Named kParamKinds[] = {{static_cast<int>(CallParamKind::None), "none"},
                                 {static_cast<int>(CallParamKind::Signed), "signed"},
                                 {static_cast<int>(CallParamKind::Unsigned), "unsigned"},
                                 {static_cast<int>(CallParamKind::Float), "float"},
                                 {static_cast<int>(CallParamKind::Text), "text"}};
constexpr Named kShaderTypes[] = {{1, "vertex"}, {3, "hull"},     {4, "domain"},  {5, "geometry"},
                                  {8, "pixel"},  {10, "compute"}, {11, "library"}};
constexpr Named kLanguages[] = {{4, "source"}, {16, "DXBC"}, {32, "DXIL"}, {2048, "none"}};
constexpr Named kViewKinds[] = {{vastel::kErgViewNone, "none"},
                                {vastel::kErgViewShaderResource, "shader-resource view"},
                                {vastel::kErgViewUnorderedAccess, "unordered-access view"}};
constexpr Named kResourceKinds[] = {
    {0, "swap chain, missing or root parameter"}, {1, "committed"}, {2, "placed"}, {3, "reserved"}};
constexpr Named kTextureRangeKinds[] = {{0, "plain"}, {1, "volume"}, {2, "cube"}, {3, "multisampled"}};
constexpr Named kGeometryResults[] = {{0, "ok"}, {1, "dynamic"}, {2, "no index resource"}};
constexpr Named kOpenStatuses[] = {{0, "ok"},
                                   {3, "cannot open"},
                                   {4, "records not decoded"},
                                   {5, "version too old"},
                                   {6, "incomplete"},
                                   {7, "already opened"},
                                   {8, "failed"}};

// The lists an erg's view shows from the erg queries and the host's notifications are cut to these; the full
// count is shown beside them.
constexpr size_t kMaxListed = 256;
// Direct3D 12 has this many input slots for vertex buffers, so a draw's list is cut to it. The
// full count stands beside the list as vertex_buffer_count.
constexpr size_t kMaxVertexBuffers = D3D12_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT;

std::string UsageBits(int64_t usage)
{
    // The names are joined in the order of this table: a value with the read and indirect bits
    // gives "read+indirect". A bit outside the table adds no text, and a value with none of the
    // three gives an empty string. The number itself is written beside the name, so no bit is lost
    // from the document.
    std::string text;
    for (const auto& [bit, name] : {std::pair<int64_t, const char*>{vastel::kErgUsageRead, "read"},
                                    {vastel::kErgUsageWritten, "written"},
                                    {vastel::kErgUsageIndirect, "indirect"}})
        if (usage & bit)
            text += (text.empty() ? "" : "+") + std::string(name);
    return text;
}

// A null resource gives id 0, so textures and constant buffers without one still get an entry.
uint64_t ResourceId(const std::shared_ptr<vastel::D3DResource>& resource)
{
    return resource ? static_cast<uint64_t>(resource->ID()) : 0;
}

// ---- the text view ----

std::string Str(const Json& value)
{
    // A string is returned bare, since dump() would put quotes around it and escape it. Anything
    // else takes its JSON form, so the number 28 gives "28".
    return value.is_string() ? value.get_ref<const std::string&>() : value.dump();
}

// A GUID node ({Data1, Data2, Data3, Data4[8]}) on one line, or empty when the node has another shape.
std::string GuidText(const CallParam& node)
{
    // Each way a node can differ from the expected shape ends in an empty string. Tree then prints
    // the node as an ordinary one with its children, so an odd GUID is still shown in full.
    if (node.type != "GUID" || node.children.size() != 4)
        return "";
    const std::vector<CallParam>& c = node.children;
    const auto number = [](const CallParam& n) -> std::optional<uint64_t>
    {
        // These two kinds hold no number. They are refused before ValueText would turn them into
        // an empty text.
        if (n.kind == CallParamKind::None || n.kind == CallParamKind::Text)
            return std::nullopt;
        const std::string text = ValueText(n);
        char* end = nullptr;
        const uint64_t value = std::strtoull(text.c_str(), &end, 16);
        // The whole text must have been read as digits. A float such as 1.5 stops the conversion
        // at its point and gives no number, which makes the whole node print as an ordinary one.
        return end && *end == '\0' ? std::optional<uint64_t>(value) : std::nullopt;
    };
    const auto d1 = number(c[0]), d2 = number(c[1]), d3 = number(c[2]);
    if (!d1 || !d2 || !d3 || c[3].children.size() != 8)
        return "";
    // Filled completely before it is formatted: one byte that is no number leaves the function
    // from inside the loop.
    uint64_t d4[8];
    for (size_t i = 0; i < 8; ++i)
    {
        const auto b = number(c[3].children[i]);
        if (!b)
            return "";
        d4[i] = *b;
    }
    // The finished text has 38 characters, made of 32 digits, four dashes and two braces, so it
    // fits with its terminating zero.
    char text[48];
    // The widths in the format are minimums, so the masks are what keep each part to its size.
    // Data1 of 0x1F prints as 0000001F, while a Data2 of 0x12345 is cut to 2345 instead of pushing
    // the rest along.
    std::snprintf(text, sizeof(text),
                  "{%08" PRIX64 "-%04" PRIX64 "-%04" PRIX64 "-%02" PRIX64 "%02" PRIX64 "-%02" PRIX64
                  "%02" PRIX64 "%02" PRIX64 "%02" PRIX64 "%02" PRIX64 "%02" PRIX64 "}",
                  *d1 & 0xFFFFFFFF, *d2 & 0xFFFF, *d3 & 0xFFFF, d4[0] & 0xFF, d4[1] & 0xFF, d4[2] & 0xFF,
                  d4[3] & 0xFF, d4[4] & 0xFF, d4[5] & 0xFF, d4[6] & 0xFF, d4[7] & 0xFF);
    return text;
}

// What a pipeline view calls the fields the library names in a draw's record.
std::string FieldLabel(const std::string& field)
{
    // Two fields may share a label: GRS and CRS are both "root signature", GPSO and CPSO both
    // "pipeline state". Erg therefore prints the field's own name in parentheses after the label.
    // A field missing here gives an empty label, and Erg prints its name alone.
    static const std::map<std::string, std::string> kLabels = {
        {"RTVs", "render targets"},        {"DSVs", "depth target"},
        {"IBVs", "index buffer"},          {"VBVs", "vertex buffers"},
        {"slots", "root arguments"},       {"registers", "descriptor-table entries"},
        {"commands", "indirect commands"}, {"GRS", "root signature"},
        {"CRS", "root signature"},         {"GPSO", "pipeline state"},
        {"CPSO", "pipeline state"}};
    const auto found = kLabels.find(field);
    return found == kLabels.end() ? "" : found->second;
}

// " (name)" for a name the document holds beside a number.
std::string Beside(const Json& name)
{
    // Names that are not known are held as null, and those leave the number standing alone. With a
    // name, a number such as 28 is followed by the name in parentheses.
    return name.is_string() && !name.get_ref<const std::string&>().empty()
               ? " (" + name.get_ref<const std::string&>() + ")"
               : "";
}

std::string IndexBufferText(const Json& g)
{
    // AddIndexBuffer sets all four index fields to null together, so testing one is enough. The
    // test must come first, because get_ref on a null value throws.
    if (At(g, "index_buffer").is_null())
        return "index buffer: none";
    return "index buffer " + At(g, "index_buffer").get_ref<const std::string&>() + "  format " +
           At(g, "index_format").dump() + Beside(At(g, "index_format_name")) + "  bytes " +
           At(g, "index_bytes").dump();
}

// Prints the pieces Builder makes, the same JSON values the JSON form writes, so both forms show
// the same facts. The typed reads (get and get_ref) throw when a field holds another type, so a
// field whose type changes in Builder must change here too. Argument trees are the exception: they
// are read from the call itself.
class TextWriter
{
public:
    explicit TextWriter(TextOut& out) : m_out(out) {}

    static std::string NoListingReason(const Json& shader)
    {
        // The field is null for a shader that has a listing, and get_ref may be used on a string
        // alone, hence the test.
        return At(shader, "no_listing_reason").is_string()
                   ? At(shader, "no_listing_reason").get_ref<const std::string&>()
                   : "";
    }

    // An argument node, read from the call itself: the text shows it as the JSON's node holds it.
    void Tree(const CallParam& node, int depth)
    {
        // Top-level arguments have depth 0 and start at column 4. Each level below adds two, so a
        // member of a struct inside a struct argument, at depth 2, starts at column 8.
        Indent(4 + 2 * static_cast<size_t>(depth));
        m_out << Escape(node.name);
        if (!node.type.empty())
            m_out << " (" << Escape(node.type) << ")";
        // A GUID takes one line in place of its children. The return before the loop below is what
        // keeps the four parts and eight bytes from being printed again.
        if (const std::string guid = GuidText(node); !guid.empty())
        {
            m_out << " = " << guid << "\n";
            return;
        }
        // A node may carry both a number and a text. A signed 3 with the text FOO prints as = 3
        // "FOO", a node with the text alone as = "FOO", and a pure container prints its name and
        // type with no equals sign.
        const std::string value =
            node.kind != CallParamKind::None && node.kind != CallParamKind::Text ? ValueText(node) : "";
        const bool hasText = !node.text.empty();
        if (!value.empty() || hasText)
            m_out << " =";
        if (!value.empty())
            m_out << " " << value;
        if (hasText)
            m_out << " \"" << Escape(node.text) << "\"";
        m_out << "\n";
        // Children follow their parent in order, depth first. The recursion goes as deep as the
        // arguments are nested.
        for (const CallParam& child : node.children)
            Tree(child, depth + 1);
    }

    void Indent(size_t width)
    {
        // The terminating zero is part of sizeof, so the code below subtracts one to count the
        // blanks alone.
        static constexpr char kSpaces[] = "                                                                ";
        // A width beyond the length of the array takes more than one pass. The same minimum is
        // written and then subtracted, so the unsigned width ends exactly at zero and cannot wrap
        // round.
        for (; width > 0; width -= std::min(width, sizeof kSpaces - 1))
            m_out.write(kSpaces, std::min(width, sizeof kSpaces - 1));
    }

    // A call's piece, its argument tree read from the call (the text's piece carries none).
    void Call(const Json& call, const IAPICall& source)
    {
        // Two numbers are shown: the call's place in its own list and its place in the whole
        // capture. With ten calls before the frame, the frame's fourth call prints as #3 (capture
        // #13).
        m_out << "  #" << AsText{At(call, "index")} << " (capture #" << AsText{At(call, "capture_index")}
              << ") " << Escape(At(call, "name").get_ref<const std::string&>()) << "  this "
              << At(call, "this").get_ref<const std::string&>();
        if (At(call, "this_name").is_string())
            m_out << " \"" << Escape(At(call, "this_name").get_ref<const std::string&>()) << "\"";
        // The marks after the category are independent of each other. A primary call whose status
        // is not zero shows ", erg, failed".
        m_out << "  [category " << WithName(kCategories, At(call, "category").get<int64_t>())
              << (At(call, "primary").get<bool>() ? ", erg" : "")
              << (At(call, "status").get<int64_t>() ? ", failed" : "") << "]\n";
        // Arguments() may answer null. The call then has its title line and no tree.
        if (const std::vector<CallParam>* arguments = source.Arguments())
            for (const CallParam& argument : *arguments)
                Tree(argument, 0);
        // Builder adds this field to the call that ends an erg, so the erg's details appear once,
        // below the arguments of that last call.
        if (call.contains("erg"))
            Erg(At(call, "erg"));
    }

    void Usage(const Json& u)
    {
        m_out << "          " << Escape(Str(At(u, "kind"))) << " "
              << At(u, "resource").get_ref<const std::string&>();
        if (u.contains("name"))
            m_out << " \"" << Escape(At(u, "name").get_ref<const std::string&>()) << "\"";
        // Builder's Usage gives mips to textures alone, so the presence of the field tells the two
        // shapes apart. Fields read in one branch, such as range_kind or offset, do not exist in
        // the other.
        if (u.contains("mips"))
        {
            // Both ranges are written as first+count, not first to last: mips 2+3 means levels 2,
            // 3 and 4.
            m_out << "  " << Escape(Str(At(u, "format"))) << "  range kind "
                  << WithName(kTextureRangeKinds, At(u, "range_kind").get<int64_t>()) << "  mips "
                  << AsText{At(u, "mips")[0]} << "+" << AsText{At(u, "mips")[1]} << "  slices "
                  << AsText{At(u, "slices")[0]} << "+" << AsText{At(u, "slices")[1]};
            if (At(u, "back_buffer").get<bool>())
                m_out << "  back buffer";
        }
        else
        {
            // Again offset+size: 256+64 covers bytes 256 to 319. A stride of zero and an empty
            // format are left out of the line.
            m_out << "  bytes " << AsText{At(u, "offset")} << "+" << AsText{At(u, "size")};
            if (At(u, "stride").get<uint64_t>())
                m_out << "  stride " << AsText{At(u, "stride")};
            if (!At(u, "format").get_ref<const std::string&>().empty())
                m_out << "  format " << At(u, "format").get_ref<const std::string&>();
        }
        m_out << "\n";
    }

    void Erg(const Json& erg)
    {
        m_out << "    ";
        // Draws and dispatches share one numbering. Draw ergs of kind 1, 2 and 1 print as draw 0,
        // dispatch 1 and draw 2; the kind picks the word and has no effect on the number.
        if (erg.contains("draw"))
            m_out << (At(erg, "kind") == 2 ? "dispatch " : "draw ") << AsText{At(erg, "draw")} << ", ";
        m_out << "erg " << AsText{At(erg, "index")} << " (calls " << AsText{At(erg, "first_call")} << ".."
              << AsText{At(erg, "last_call")} << ", kind "
              << WithName(kErgKinds, At(erg, "kind").get<int64_t>()) << ")\n";
        if (erg.contains("pipeline"))
        {
            const Json& p = At(erg, "pipeline");
            // Null means that the host kept no draw state for this erg's last call. That differs
            // from a recorded state with no bindings, which prints the state's line with nothing
            // below it.
            if (p.is_null())
                m_out << "      pipeline: not recorded\n";
            else
            {
                m_out << "      pipeline state " << At(p, "state").get_ref<const std::string&>();
                if (At(p, "state_name").is_string())
                    m_out << " \"" << Escape(At(p, "state_name").get_ref<const std::string&>()) << "\"";
                m_out << "\n";
                for (const Json& b : At(p, "bindings"))
                {
                    const std::string field = At(b, "field").get_ref<const std::string&>();
                    const std::string label = FieldLabel(field);
                    m_out << "        "
                          << (label.empty() ? Escape(field) : label + " (" + Escape(field) + ")") << ":"
                          << (At(b, "usages").empty() ? " none" : "");
                    // The counts appear when the list was cut. A field with 300 usages, of which
                    // 256 are listed, gets them; a field with 3 shows its three lines and no
                    // count.
                    if (At(b, "usage_count").get<uint64_t>() > At(b, "usages").size())
                        m_out << " " << Shown(At(b, "usages"), At(b, "usage_count"));
                    m_out << "\n";
                    for (const Json& u : At(b, "usages"))
                        Usage(u);
                }
            }
        }
        m_out << "      textures: " << Shown(At(erg, "textures"), At(erg, "texture_count")) << "\n";
        for (const Json& t : At(erg, "textures"))
            m_out << "        resource " << At(t, "resource").get_ref<const std::string&>()
                  << "  resource kind " << WithName(kResourceKinds, At(t, "resource_kind").get<int64_t>())
                  << "  view kind " << WithName(kViewKinds, At(t, "view_kind").get<int64_t>()) << "  usage "
                  << AsText{At(t, "usage")} << Beside(At(t, "usage_name")) << "  format "
                  << AsText{At(t, "format")} << Beside(At(t, "format_name")) << "  dimension "
                  << AsText{At(t, "dimension")} << "\n";
        // Builder's Erg stops after the textures for any kind but draw and dispatch. The state,
        // shaders, geometry and constant buffers read below do not exist for the others.
        if (!erg.contains("shaders"))
            return;
        m_drawState.Write(At(erg, "state"), m_out);
        m_out << "      shaders: " << At(erg, "shaders").size() << "\n";
        for (const Json& s : At(erg, "shaders"))
        {
            m_out << "        shader " << Escape(At(s, "id").get_ref<const std::string&>()) << "  type "
                  << WithName(kShaderTypes, At(s, "type").get<int64_t>());
            if (s.value("has_listing", true))
                m_out << "  language " << WithName(kLanguages, At(s, "language").get<int64_t>()) << "\n";
            else
                m_out << "  no listing: " << NoListingReason(s) << "\n";
        }
        const Json& g = At(erg, "geometry");
        m_out << "      geometry: result " << WithName(kGeometryResults, At(g, "result").get<int64_t>())
              << "  topology " << WithName(kTopologies, At(g, "topology").get<int64_t>())
              << "  input elements " << AsText{At(g, "input_elements")} << "\n        " << IndexBufferText(g)
              << "\n";
        // Printed when there are more buffers than lines below. In the usual case the lines speak
        // for themselves and no heading is written.
        if (At(g, "vertex_buffer_count").get<uint64_t>() > At(g, "vertex_buffers").size())
            m_out << "        vertex buffers: "
                  << Shown(At(g, "vertex_buffers"), At(g, "vertex_buffer_count")) << "\n";
        for (const Json& v : At(g, "vertex_buffers"))
            m_out << "        vertex buffer " << At(v, "resource").get_ref<const std::string&>() << "  bytes "
                  << AsText{At(v, "bytes")} << "  stride " << AsText{At(v, "stride")} << "\n";
        m_out << "      constant buffers: "
              << Shown(At(erg, "constant_buffers"), At(erg, "constant_buffer_count")) << "\n";
        for (const Json& c : At(erg, "constant_buffers"))
        {
            m_out << "        resource " << At(c, "resource").get_ref<const std::string&>() << "  size "
                  << AsText{At(c, "size")} << "  offset " << AsText{At(c, "offset")} << "\n";
            WriteBufferWords(c, m_out);
        }
    }

    // A distinct shader: its stage, language, the draws and dispatches that use it, its listing.
    void Shader(const std::string& id, const Json& s)
    {
        std::string draws;
        for (const Json& draw : At(s, "draws"))
            draws += " " + draw.dump();
        m_out << "  shader " << Escape(id) << "  type "
              << WithName(kShaderTypes, At(s, "type").get<int64_t>());
        // A shader without a listing gets one line with the reason, and its files are not printed.
        // A piece that lacks the field altogether is treated as having a listing.
        if (!s.value("has_listing", true))
        {
            m_out << "  no listing: " << NoListingReason(s) << "  used by draws and dispatches" << draws
                  << "\n";
            return;
        }
        m_out << "  language " << WithName(kLanguages, At(s, "language").get<int64_t>()) << "  files "
              << At(s, "files").size() << "  used by draws and dispatches" << draws << "\n";
        for (const Json& file : At(s, "files"))
        {
            const std::string name = At(file, "name").get_ref<const std::string&>();
            // A copy, because the zeros at its end are removed below. The size in the file's line
            // counts what is left: four bytes "abc" and a zero are reported as 3 bytes. The JSON
            // form keeps the text with its zeros.
            std::string text = At(file, "text").get_ref<const std::string&>();
            while (!text.empty() && text.back() == '\0')
                text.pop_back(); // a listing ends with its terminating zero
            m_out << "    file " << (name.empty() ? "(unnamed)" : "\"" + Escape(name) + "\"") << ": "
                  << (text.empty() ? "empty" : std::to_string(text.size()) + " bytes") << "\n";
            // getline ends a line at \n, so a listing that closes with \n gets no extra blank
            // line. A carriage return stays part of its line and passes through Escape.
            std::istringstream lines(text);
            for (std::string line; std::getline(lines, line);)
                m_out << "      " << Escape(line) << "\n";
        }
    }

    // The line before a list of calls.
    void Calls(const std::string& title, uint64_t count)
    {
        // Starts with a line break so that a blank line separates the list from what came before.
        m_out << "\n" << title << ": " << count << (count == 1 ? " call" : " calls") << "\n";
    }

    void Region(int type, const Json& r)
    {
        m_out << "    [" << AsText{At(r, "index")} << "] calls " << AsText{At(r, "first_call")} << ".."
              << AsText{At(r, "last_call")} << "  kind "
              << (type == vastel::kRegionErg ? WithName(kErgKinds, At(r, "kind").get<int64_t>())
                                             : std::to_string(At(r, "kind").get<int64_t>()))
              << "  owner " << At(r, "owner").get_ref<const std::string&>() << "  "
              << Escape(At(r, "name").get_ref<const std::string&>())
              << (r.contains("draw") ? (At(r, "kind") == 2 ? "  dispatch " : "  draw ") + At(r, "draw").dump()
                                     : "")
              << "\n";
    }

private:
    // Belongs to the Builder, which holds both this writer and the output it refers to.
    TextOut& m_out;
    DrawStateText m_drawState;
};

// The header's line on the shader tools, or empty when the library cannot say.
std::string ShaderToolsText(const Json& state)
{
    // Anything but an object, null among them, means that the state of the tools is not known, and
    // the header then has no line on them.
    if (!state.is_object())
        return "";
    if (At(state, "compiler_loaded").get<bool>())
        return "shader tools: D3D compiler loaded\n";
    std::string text = "shader tools: not loaded; the D3D compiler module was looked for at:\n";
    for (const Json& path : At(state, "looked_for"))
        text += "  " + Escape(path.get_ref<const std::string&>()) + "\n";
    return text;
}

// Turns the frame into the document piece by piece, as JSON or as text. Each piece is built as a
// small JSON value, written at once and dropped, so the whole document is not held in memory. The
// order of calls matters: WriteHead opens the JSON object that WriteEnd closes, and WriteShaders
// prints the shaders that the calls written by WriteFrame have collected.
class Builder
{
public:
    Builder(const Options& options, const Queries& queries, vastel::IDXFrameFile& frame,
            const UsageGraphHost& host, const Json& shaderTools, std::ostream& out)
        : m_options(options), m_queries(queries), m_frame(frame), m_host(host), m_shaderTools(shaderTools),
          m_out(out), m_text(m_out)
    {
        // From here on the presence of m_json, not the option, decides the form: each writing
        // method tests it.
        if (options.json)
            m_json.emplace(out);
        // The recording numbers calls through list A, then list B, then the frame. With 4 calls in
        // A and 6 in B, list B starts at 4 and the frame at 10. Empty entries count too, since
        // these are the sizes of the lists.
        m_listBBase = frame.GetAPICalls(vastel::kPreFrameListA).size();
        m_preFrameCalls = m_listBBase + frame.GetAPICalls(vastel::kPreFrameListB).size();
        // The map's size before the insertion is the next free number, so ergs 2, 5 and 9 become
        // draws 0, 1 and 2. The order in which DrawErgs returns them therefore fixes the numbers.
        for (const uint64_t ergIndex : DrawErgs(frame))
            m_drawOfErg.emplace(ergIndex, m_drawOfErg.size());
    }

    // A format's name as the library's registry has it, or empty.
    std::string FormatName(uint64_t value, bool dxgi) const
    {
        // A value is either a DXGI format number or a key of the library's registry, and dxgi says
        // which. The two must not be mixed up, as each has its own lookup. A lookup that is not
        // there leaves the pointer null and the name empty.
        const Qor::PixelFormat* format = nullptr;
        // The range test stops a larger value from being cut to 32 bits and taken for a real
        // format: 0x10000001C would otherwise be looked up as 28.
        if (dxgi && m_queries.formatByDxgi && value <= UINT32_MAX)
            format = m_queries.formatByDxgi(static_cast<uint32_t>(value));
        else if (!dxgi && m_queries.formatByKey && value)
            format = m_queries.formatByKey(value);
        // "UNDEFINED" counts as no name for a registry key but is kept for a DXGI format, where it
        // is the proper name of format 0.
        const char* name = format ? format->Name() : nullptr;
        return name && (dxgi || std::string(name) != "UNDEFINED") ? name : "";
    }

    // base: the capture-wide index of the list's first call, the index the recording uses.
    Json Call(const IAPICall& call, uint64_t index, uint64_t base,
              const std::shared_ptr<vastel::IAPIRegion>& erg)
    {
        // Parameter 0 is the object the call was made on. A call without one is shown with id 0.
        const uint64_t* selfValue = call.ObjectParameterValue(0);
        const uint64_t self = selfValue ? *selfValue : 0;
        // index is the place in the call's own list and capture_index the place in the capture,
        // which is why the base has to suit the list the call comes from.
        Json out = Object("index", index, "name", call.Name() ? call.Name() : "", "interface_index",
                          call.InterfaceIndex(), "category", call.Category(), "category_name",
                          NameJson(kCategories, call.Category()), "primary", call.IsCategoryFromPrimaryMap(),
                          "status", call.Status(), "this", Hex(self), "capture_index", base + index);
        // Eleven is the number of fields a complete call ends with: the nine above, this_name and
        // erg.
        WithRoom(out, 11);
        Add(out, "this_name", NameOrNull(m_frame.GetObjectName(self)));
        // The argument tree is written from the call itself, after these (WriteCall).
        if (erg)
            Add(out, "erg", Erg(*erg, erg));
        return out;
    }

    // A pre-frame list: its title line and each call, in order.
    void WriteList(int selector, const char* key, const char* title)
    {
        const auto& calls = m_frame.GetAPICalls(selector);
        const uint64_t base = selector == vastel::kPreFrameListA ? 0 : m_listBBase;
        // The text's heading counts the entries that hold a call, which is the number of calls
        // printed below it.
        if (m_json)
            m_json->BeginArray(key);
        else
            m_text.Calls(title,
                         static_cast<uint64_t>(std::count_if(
                             calls.begin(), calls.end(), [](const auto& call) { return call != nullptr; })));
        // An empty entry is passed over but keeps its number. With entries 0 and 2 filled, the
        // calls appear as 0 and 2, and their capture indexes stay those of the recording.
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i])
                WriteCall(Call(*calls[i], i, base, nullptr), *calls[i]);
        if (m_json)
            m_json->End();
    }

    // The five region types, each region as it is met.
    void WriteRegions()
    {
        if (m_json)
            m_json->BeginObject("regions");
        else
            m_out << "\nregions:\n";
        for (const int type : kRegionTypes)
        {
            const auto& regions = m_frame.GetAPIRegions(type);
            // JSON keys are strings, so the type number becomes one. Each type has its array even
            // when it holds no regions.
            if (m_json)
                m_json->BeginArray(std::to_string(type));
            else
                m_out << "  " << RegionTypeName(type) << " (type " << type << "): " << regions.size() << "\n";
            for (const auto& region : regions)
            {
                Json entry = Object("index", region->Index(), "first_call", region->FirstCall(), "last_call",
                                    region->LastCall(), "kind", region->Kind());
                WithRoom(entry, 8);
                // Only an erg's kind has names; the other region types' kinds are numbers alone.
                Add(entry, "kind_name",
                    type == vastel::kRegionErg ? NameJson(kErgKinds, region->Kind()) : Json(nullptr));
                Add(entry, "owner", Hex(region->ObjectId()));
                Add(entry, "name", region->Name() ? region->Name() : "");
                // m_drawOfErg is keyed by the index among ergs. Regions of the other types count
                // from their own start, so looking them up would give them the draw numbers of
                // unrelated ergs.
                if (type == vastel::kRegionErg)
                    if (const auto draw = m_drawOfErg.find(region->Index()); draw != m_drawOfErg.end())
                        Add(entry, "draw", draw->second);
                if (m_json)
                    m_json->Element(entry);
                else
                    m_text.Region(type, entry);
            }
            if (m_json)
                m_json->End();
        }
        if (m_json)
            m_json->End();
    }

    Json Usage(const UsageGraphHost::Usage& u)
    {
        // kind, class and format are pointers in the host's record and are followed here, so the
        // host must still hold what they point to when the document is written.
        Json out = Object("kind", *u.kind, "class", *u.objectClass, "resource", Hex(u.id));
        WithRoom(out, 10);
        // A resource without a name has no name field, unlike this_name of a call, which is there
        // as null. TextWriter tests for the field.
        if (const std::string& name = m_frame.GetObjectName(u.id); !name.empty())
            Add(out, "name", name);
        if (u.texture)
        {
            // A texture's format arrives as ready text, while a buffer's is a registry key that
            // still has to be looked up. Key 0 stands for no format and gives an empty text.
            Add(out, "format", *u.format);
            Add(out, "back_buffer", u.backBuffer);
            Add(out, "range_kind", u.viewKind);
            Add(out, "range_kind_name", NameJson(kTextureRangeKinds, u.viewKind));
            // Two numbers in braces become a JSON array, here first and count. TextWriter reads
            // them by position.
            out["mips"] = {u.firstMip, u.mipCount};
            out["slices"] = {u.firstSlice, u.sliceCount};
        }
        else
        {
            Add(out, "format", u.formatKey ? FormatName(u.formatKey, false) : "");
            Add(out, "offset", u.offset);
            Add(out, "size", u.size);
            Add(out, "stride", u.stride);
        }
        return out;
    }

    // What the host was told when the erg's call was recorded: the pipeline state and each bound field.
    Json Pipeline(const vastel::IAPIRegion& erg)
    {
        // The host files draw states by capture-wide call index, while a region counts calls from
        // the start of the frame. For an erg that ends at frame call 7 after ten pre-frame calls
        // the key is 17.
        const auto found = m_host.drawStates.find(static_cast<int64_t>(erg.LastCall() + m_preFrameCalls));
        // Null goes into the document as it is, and the text form prints "not recorded" for it.
        if (found == m_host.drawStates.end())
            return nullptr;
        const UsageGraphHost::DrawState& state = *found->second;
        Json out = Object("state", Hex(state.pipeline));
        WithRoom(out, 3);
        Add(out, "state_name", NameOrNull(m_frame.GetObjectName(state.pipeline)));
        Json bindings = Json::array();
        for (const UsageGraphHost::Binding& binding : state.bindings)
        {
            // count is the full number of usages and may exceed both what the host kept and what
            // is listed here. It is written beside the list so that a reader can tell a cut list
            // from a complete one.
            const UsageGraphHost::KeptUsages& kept = *binding.kept;
            Json usages = Json::array();
            for (size_t i = 0; i < kept.usages.size() && i < kMaxListed; ++i)
                usages.push_back(Usage(kept.usages[i]));
            bindings.push_back(
                Object("field", *binding.field, "usage_count", kept.count, "usages", std::move(usages)));
        }
        Add(out, "bindings", std::move(bindings));
        return out;
    }

    // Whether any file of the shader's code holds text beyond its terminating zeros: without the shader
    // tools the library answers with the shader's empty source file, which is no listing.
    static bool HasListing(const vastel::ErgShader& shader)
    {
        for (const auto& file : shader.code)
            if (file.Text.find_first_not_of('\0') != std::string::npos)
                return true;
        return false;
    }
    static bool HasListing(const vastel::ErgShaderSummary& shader) { return shader.holdsListing != 0; }

    // Why a shader has no listing, or null when it has one. The erg query does not say why the shader tools
    // gave none: bytecode they cannot read and a listing they refuse (one past their size limit) look alike.
    Json NoListingReason(bool hasListing) const
    {
        // Null rather than an empty text, so has_listing and the reason agree: one is true exactly
        // when the other is null.
        if (hasListing)
            return nullptr;
        // The missing tools are named first, since they explain the lack of a listing for any
        // shader. When m_shaderTools is not an object, nothing is known about loading and the
        // general reason is given. An object must hold compiler_loaded, because reading an absent
        // key of a constant JSON object is not allowed.
        if (m_shaderTools.is_object() && !m_shaderTools["compiler_loaded"].get<bool>())
            return "the shader tools could not be loaded";
        return "the capture carries no source and the shader tools gave no disassembly (they give none of "
               "bytecode they cannot read, nor a listing that would pass their size limit)";
    }

    // A draw without an index buffer (or one the library holds no bytes of) has none: null, not a zero id.
    void AddIndexBuffer(const vastel::ErgGeometry& g, Json& geometry) const
    {
        // The four keys are written in either case, with null values when there is no buffer, so a
        // reader of the JSON finds the same shape for each draw.
        const bool none = g.indexBufferId == 0;
        Add(geometry, "index_buffer", none ? Json(nullptr) : Json(Hex(g.indexBufferId)));
        Add(geometry, "index_format", none ? Json(nullptr) : Json(g.indexFormat));
        Add(geometry, "index_format_name",
            none ? Json(nullptr) : NameOrNull(FormatName(g.indexFormat, true)));
        Add(geometry, "index_bytes", none ? Json(nullptr) : Json(g.indexData.Size()));
    }

    // Each erg gets its range and its textures; draws and dispatches go on to pipeline, state,
    // shaders, geometry and constant buffers. The region comes twice because the library's queries
    // take the shared pointer, while the rest reads through the reference.
    Json Erg(const vastel::IAPIRegion& erg, const std::shared_ptr<vastel::IAPIRegion>& shared)
    {
        Json out = Object("index", erg.Index(), "first_call", erg.FirstCall(), "last_call", erg.LastCall(),
                          "kind", erg.Kind(), "kind_name", NameJson(kErgKinds, erg.Kind()));
        WithRoom(out, 16);
        std::vector<vastel::ErgTexture> textures;
        m_queries.textures(shared, textures);
        Json textureList = Json::array();
        // The list stops at kMaxListed and texture_count below keeps the full number, so 300
        // textures give 256 entries and a count of 300.
        for (size_t i = 0; i < textures.size() && i < kMaxListed; ++i)
        {
            const vastel::ErgTexture& t = textures[i];
            textureList.push_back(Object(
                "resource", Hex(ResourceId(t.resource)), "resource_kind", t.resourceKind,
                "resource_kind_name", NameJson(kResourceKinds, t.resourceKind), "view_kind", t.viewKind,
                "view_kind_name", NameJson(kViewKinds, t.viewKind), "usage", t.usage, "usage_name",
                NameOrNull(UsageBits(t.usage)), "format", t.view.uav.Format, "format_name",
                NameOrNull(FormatName(t.view.uav.Format, true)), "dimension", t.view.uav.ViewDimension));
        }
        Add(out, "texture_count", textures.size());
        Add(out, "textures", std::move(textureList));
        // Kind 1 is a draw and kind 2 a dispatch. The early return leaves the fields below absent
        // rather than empty, and TextWriter's Erg relies on that.
        if (erg.Kind() != 1 && erg.Kind() != 2)
            return out;
        // DrawErgs selects by the same two kinds, so an erg that gets here has a number. If one of
        // the two tests changes, the other has to follow.
        const uint64_t draw = m_drawOfErg.count(erg.Index()) ? m_drawOfErg.at(erg.Index()) : 0;
        Add(out, "draw", draw);
        Add(out, "pipeline", Pipeline(erg));
        const DrawStateReader reader(erg, m_frame,
                                     [this](uint64_t format) { return FormatName(format, true); });
        Add(out, "state", reader.State(erg.Kind() == 2));
        // This call does more than fill the list: it also enters each shader in m_shaders, from
        // which the shaders section is later written.
        Add(out, "shaders", Shaders(shared, reader, draw));
        vastel::ErgGeometry g;
        const int result = m_queries.geometry(shared, &g);
        Json vertexBuffers = Json::array();
        for (size_t i = 0; i < g.vertexBuffers.size() && i < kMaxVertexBuffers; ++i)
        {
            const vastel::ErgVertexBuffer& v = g.vertexBuffers[i];
            vertexBuffers.push_back(
                Object("resource", Hex(v.resourceId), "bytes", v.data.Size(), "stride", v.stride));
        }
        Add(out, "geometry",
            Object("result", result, "result_name", NameJson(kGeometryResults, result), "topology",
                   g.topology, "topology_name", NameJson(kTopologies, g.topology), "input_elements",
                   g.inputLayout ? g.inputLayout->NumElements : 0));
        // back() is the geometry object, as it is the field added last; a field added in between
        // would take its place. The reference must be finished with before the next Add to out,
        // since growing the object may move its fields.
        Json& geometry = WithRoom(out.back(), 11);
        AddIndexBuffer(g, geometry);
        Add(geometry, "vertex_buffer_count", g.vertexBuffers.size());
        Add(geometry, "vertex_buffers", std::move(vertexBuffers));
        std::vector<vastel::ErgConstantBuffer> buffers;
        m_queries.constantBuffers(shared, buffers);
        Json bufferList = Json::array();
        for (size_t i = 0; i < buffers.size() && i < kMaxListed; ++i)
            bufferList.push_back(Object("resource", Hex(ResourceId(buffers[i].resource)), "size",
                                        buffers[i].size, "offset", buffers[i].offset));
        // Entry i of the list stands for buffers[i], but the list may be shorter: it was cut to
        // kMaxListed while buffers holds all of them.
        reader.AddConstantBufferContents(bufferList, buffers);
        Add(out, "constant_buffer_count", buffers.size());
        Add(out, "constant_buffers", std::move(bufferList));
        return out;
    }

    // The erg's shaders as one of the shader queries answers them (the records with their code, or their
    // summaries), each with the key the shaders section holds it under.
    template <typename Record>
    std::vector<std::pair<std::string, Record>> ShaderKeys(int (*query)(std::shared_ptr<vastel::IAPIRegion>,
                                                                        std::vector<Record>&),
                                                           const std::shared_ptr<vastel::IAPIRegion>& shared,
                                                           const DrawStateReader& reader, uint64_t draw)
    {
        // Shaders calls this for summaries and WriteShaders for records with their code. Both must
        // arrive at the same key for the same shader, so the key is made here and nowhere else.
        std::vector<Record> shaders;
        // A listing the library could not make is no shader without a listing: the run fails (exit 7).
        if (query(shared, shaders) == vastel::kErgShadersOutOfMemory)
            throw ShadersNotRead(std::is_same_v<Record, vastel::ErgShader>
                                     ? "memory ran out while a shader's listing was made"
                                     : "memory ran out while an erg's shaders were read");
        std::vector<std::pair<std::string, Record>> keyed;
        for (auto& s : shaders)
        {
            // A stage the pipeline does not name keeps a key of its own.
            const uint64_t id = reader.ShaderId(s.type);
            // With an id the key is that id, so draws that share a shader share its entry. Without
            // one, the pixel shader (type 8) of draw 3 gets "draw 3 type 8", which keeps it apart
            // from those of other draws. s.type can still be read beside std::move(s), because the
            // move takes place inside emplace_back, after the key has been made.
            keyed.emplace_back(id ? Hex(id)
                                  : "draw " + std::to_string(draw) + " type " + std::to_string(s.type),
                               std::move(s));
        }
        return keyed;
    }

    // The erg's shaders by id; each distinct one is listed once in the shaders section, with the draws
    // that use it. Its listing is neither copied nor made here: the erg that first used it answers it again
    // when the section prints it.
    Json Shaders(const std::shared_ptr<vastel::IAPIRegion>& shared, const DrawStateReader& reader,
                 uint64_t draw)
    {
        Json list = Json::array();
        for (const auto& [key, s] : ShaderKeys(m_queries.shaderSummaries, shared, reader, draw))
        {
            const bool listed = HasListing(s);
            list.push_back(Object("id", key, "type", s.type, "type_name", NameJson(kShaderTypes, s.type),
                                  "language", s.language, "language_name", NameJson(kLanguages, s.language),
                                  "has_listing", listed, "no_listing_reason", NoListingReason(listed)));
            // For a new key the current size is the position the push_back below will fill, so the
            // third distinct shader gets 2. For a known key emplace changes nothing and returns
            // the earlier position. Nothing may be added to m_shaders without its entry in the
            // index, or the positions stop matching.
            auto [at, added] = m_shaderIndex.emplace(key, m_shaders.size());
            if (added)
                m_shaders.push_back(
                    {key, shared, draw, s.type, s.language, listed, NoListingReason(listed), {}});
            // Runs for new and known shaders alike, which is why a new entry starts with an empty
            // list of draws.
            m_shaders[at->second].draws.push_back(draw);
        }
        return list;
    }

    // A view of part of the frame met only the draws it shows; the shaders section still names every
    // draw and dispatch of the frame that uses each of its shaders.
    void ShaderUsersOverFrame()
    {
        // With neither option set, WriteFrame has met each call of the frame, so the lists of
        // draws are already complete and the second walk is spared.
        if (m_options.call < 0 && m_options.region < 0)
            return;
        // The walk below meets the shown draws again, so keeping their entries would list them
        // twice. The shaders themselves stay.
        for (SeenShader& s : m_shaders)
            s.draws.clear();
        const auto& ergs = m_frame.GetAPIRegions(vastel::kRegionErg);
        // The map is ordered by erg index and draws were numbered in frame order, so the draws of
        // each shader come out ascending.
        for (const auto& [ergIndex, draw] : m_drawOfErg)
        {
            // An erg's index serves here as its position in the list, so it is checked against the
            // size before use.
            if (ergIndex >= ergs.size() || !ergs[ergIndex])
                continue;
            const DrawStateReader reader(*ergs[ergIndex], m_frame,
                                         [this](uint64_t format) { return FormatName(format, true); });
            // A shader that the chosen part does not use has no entry in the index and is left
            // out. This walk adds draws to the shaders shown and adds no shaders.
            for (const auto& [key, s] : ShaderKeys(m_queries.shaderSummaries, ergs[ergIndex], reader, draw))
                if (const auto found = m_shaderIndex.find(key); found != m_shaderIndex.end())
                    m_shaders[found->second].draws.push_back(draw);
        }
    }

    // Each distinct shader once, in the order the frame first uses it, its files asked of that erg again.
    void WriteShaders()
    {
        if (m_json)
            m_json->BeginObject("shaders");
        else
            m_out << "\nshaders: " << m_shaders.size() << "\n";
        for (const SeenShader& seen : m_shaders)
        {
            Json files = Json::array();
            // A reader is made for the erg that first used the shader, because ShaderKeys needs it
            // to find the shader's id again.
            const DrawStateReader reader(*seen.erg, m_frame,
                                         [this](uint64_t format) { return FormatName(format, true); });
            // The query answers with all shaders of the erg, so the right one is picked by its
            // key. The draw number passed must be the one used when the shader was first met: a
            // key such as "draw 3 type 8" contains it and would not match otherwise. The listings
            // are freed at the end of the loop, which keeps those of one erg in memory at a time.
            for (const auto& [key, s] : ShaderKeys(m_queries.shaders, seen.erg, reader, seen.draw))
                if (key == seen.key)
                {
                    for (const auto& file : s.code)
                        files.push_back(Object("name", file.FileName, "text", file.Text));
                    break;
                }
            // Everything but the files comes from what Shaders noted earlier. If no key matches,
            // the shader still appears, with an empty list of files.
            const Json shader =
                Object("type", seen.type, "type_name", NameJson(kShaderTypes, seen.type), "language",
                       seen.language, "language_name", NameJson(kLanguages, seen.language), "files",
                       std::move(files), "has_listing", seen.hasListing, "no_listing_reason",
                       seen.noListingReason, "draws", seen.draws);
            if (m_json)
                m_json->Field(seen.key, shader);
            else
                m_text.Shader(seen.key, shader);
        }
        if (m_json)
            m_json->End();
    }

    // The frame's calls in order; the call that ends an erg carries what the erg queries answer.
    void WriteFrame()
    {
        const auto& calls = m_frame.GetAPICalls(vastel::kFrameList);
        const auto& ergs = m_frame.GetAPIRegions(vastel::kRegionErg);
        // Gives the length of the whole frame list, empty entries included, even when the options
        // narrow what is written below.
        if (m_json)
            m_json->Field("frame_calls", calls.size());
        else
            m_out << "\nframe: " << calls.size() << (calls.size() == 1 ? " call" : " calls") << "\n";
        // Keyed by the last call, since that is the call that carries the erg. If two ergs end at
        // the same call, the later one in the list replaces the earlier.
        std::map<uint64_t, std::shared_ptr<vastel::IAPIRegion>> ergByLastCall;
        for (const auto& erg : ergs)
            ergByLastCall[erg->LastCall()] = erg;
        // The calls from first up to, but not including, last are written. The call option comes
        // before the region option when both are set. A call beyond the end writes nothing: for
        // call 12 of a frame of 10, first is 12 and last is 10.
        uint64_t first = 0, last = calls.size();
        if (m_options.call >= 0)
        {
            first = static_cast<uint64_t>(m_options.call);
            last = std::min<uint64_t>(first + 1, calls.size());
        }
        else if (m_options.region >= 0)
        {
            // A region's last call belongs to it, hence the + 1: an erg over calls 4 to 6 writes
            // 4, 5 and 6, and its details come with 6. An index past the last erg gives a range
            // that ends before it starts, so nothing is written.
            const auto index = static_cast<uint64_t>(m_options.region);
            first = index < ergs.size() ? ergs[index]->FirstCall() : calls.size();
            last = index < ergs.size() ? std::min<uint64_t>(ergs[index]->LastCall() + 1, calls.size()) : 0;
        }
        if (m_json)
            m_json->BeginArray("frame");
        for (uint64_t i = first; i < last; ++i)
        {
            // i counts from the start of the frame, as LastCall() does, so no base is added for
            // this lookup. Call adds it for the capture index.
            const auto erg = ergByLastCall.find(i);
            if (calls[i])
                WriteCall(
                    Call(*calls[i], i, m_preFrameCalls, erg == ergByLastCall.end() ? nullptr : erg->second),
                    *calls[i]);
        }
        if (m_json)
            m_json->End();
    }

    // The raw notifications: the whole frame's, or with --region only those the erg's calls produced.
    bool WriteGraph(GraphSpool& spool)
    {
        // A range of lines that excludes its end. The call option does not narrow it; the region
        // option does.
        uint64_t begin = 0, end = spool.Count();
        if (m_options.region >= 0)
        {
            const auto& ergs = m_frame.GetAPIRegions(vastel::kRegionErg);
            const auto index = static_cast<size_t>(m_options.region);
            // The host counts calls over the whole capture, so the number of pre-frame calls is
            // added to both ends. An index past the last erg gives the empty range 0 to 0.
            std::tie(begin, end) = index < ergs.size()
                                       ? m_host.LineRangeOfCalls(
                                             static_cast<int64_t>(ergs[index]->FirstCall() + m_preFrameCalls),
                                             static_cast<int64_t>(ergs[index]->LastCall() + m_preFrameCalls))
                                       : std::pair<size_t, size_t>{0, 0};
        }
        if (m_json)
            m_json->BeginArray("graph");
        else
            m_out << "\nusage graph: " << end - begin << " notifications\n";
        // Lines are written as they are read back, one at a time. A failure may come after some of
        // them have been written, so the result is kept, the array is closed below, and the caller
        // is told afterwards.
        const bool read = spool.Read(begin, end,
                                     [this](const std::string& line)
                                     {
                                         if (m_json)
                                             m_json->Element(line);
                                         else
                                             m_out << "  " << Escape(line) << "\n";
                                     });
        if (m_json)
            m_json->End();
        return read;
    }

    // The document's first fields, or the text's header.
    void WriteHead(const Json& head)
    {
        // The object opened here stays open: the fields of head and all later sections go straight
        // into it until WriteEnd closes it.
        if (m_json)
        {
            m_json->BeginObject();
            for (const auto& [key, value] : head.items())
                m_json->Field(key, value);
            return;
        }
        // The text has no place for some of the fields, such as the log folder and the missing
        // embedded blocks; those appear in the JSON alone.
        const Json& header = At(head, "header");
        const std::string apiName = At(header, "api_name").get_ref<const std::string&>();
        const std::string info = At(head, "system_information").get_ref<const std::string&>();
        // The declared size of the embedded block comes from the header, the other from the data
        // that was read. When they agree, one number is printed; when 100 were declared and 60
        // read, the line says "100 bytes declared, 60 read" and gives the reason.
        m_out << "capture: " << Escape(At(head, "capture").get_ref<const std::string&>())
              << "\nopen status: " << WithName(kOpenStatuses, At(head, "open_status").get<int64_t>())
              << "\napi: " << (apiName.empty() ? "(none)" : Escape(apiName)) << " (id "
              << Hex(At(header, "api_id").get<uint64_t>()) << ")\nversion: " << AsText{At(header, "version")}
              << "\nembedded block: " << AsText{At(header, "embedded_block_size")} << " bytes"
              << (At(head, "embedded_data_size") == At(header, "embedded_block_size")
                      ? ""
                      : " declared, " + At(head, "embedded_data_size").dump() +
                            " read (the file does not hold the block)")
              << "\nsystem information: " << (info.empty() ? "(none)" : Escape(info))
              << "\nrecords not decoded: " << AsText{At(head, "unknown_records")}
              << "\ncalls that did not parse: " << AsText{At(head, "unparsed_calls")}
              << "\nother records that did not parse: " << AsText{At(head, "unparsed_records")}
              << "\ncalls outside any section: " << AsText{At(head, "unsectioned_calls")}
              << "\nrecords of an unknown kind: " << AsText{At(head, "unknown_record_kinds")}
              << "\nend-of-capture records missing: " << AsText{At(head, "missing_ends")}
              << "\ncalls the replay skipped: " << AsText{At(head, "skipped_calls")} << "\n"
              << ShaderToolsText(m_shaderTools);
    }

    void WriteEnd()
    {
        if (!m_json)
            return;
        // In the JSON the state of the shader tools is the last field, while the text has it at
        // the end of its header.
        m_json->Field("shader_tools", m_shaderTools);
        m_json->End();
    }

private:
    // A shader the frame uses, as the shaders section lists it: the erg and draw that first used it answer
    // its listing again.
    struct SeenShader
    {
        // The key under which m_shaderIndex finds this entry, and the shader's name in the
        // document.
        std::string key;
        // Shared ownership keeps the region alive until WriteShaders asks it for the listing.
        std::shared_ptr<vastel::IAPIRegion> erg;
        // The draw that first used the shader. It is kept apart from draws because
        // ShaderUsersOverFrame empties that list, and the key may have been built from this
        // number.
        uint64_t draw;
        uint32_t type;
        uint32_t language;
        bool hasListing;
        Json noListingReason;
        std::vector<uint64_t> draws;
    };

    // A call's piece with its argument tree, read from the call as it is written, before its erg.
    void WriteCall(const Json& call, const IAPICall& source)
    {
        // The text form takes the whole piece at once, as TextWriter's Call writes the arguments
        // in their place by itself.
        if (!m_json)
            return m_text.Call(call, source);
        m_json->BeginObject();
        // The erg is held back and written after the arguments, so that both forms have the same
        // order.
        for (const auto& [key, value] : call.items())
            if (key != "erg")
                m_json->Field(key, value);
        // The array is written even when the call has no arguments, so the key is present for each
        // call.
        m_json->BeginArray("arguments");
        if (const std::vector<CallParam>* arguments = source.Arguments())
            for (const CallParam& argument : *arguments)
                WriteNode(argument);
        m_json->End();
        if (call.contains("erg"))
            m_json->Field("erg", call["erg"]);
        m_json->End();
    }

    // Writes the node straight to the stream and then its children, so no copy of the tree is
    // built. A GUID is written here with all its parts, unlike in the text form.
    void WriteNode(const CallParam& node)
    {
        m_json->BeginObject();
        m_json->Field("name", node.name);
        m_json->Field("type", node.type);
        m_json->Field("kind", static_cast<int>(node.kind));
        m_json->Field("kind_name", NameJson(kParamKinds, static_cast<int>(node.kind)));
        // The value is written as a string: JSON has no number for nan or inf, and many readers
        // round large 64-bit numbers.
        if (node.kind != CallParamKind::None && node.kind != CallParamKind::Text)
            m_json->Field("value", ValueText(node));
        // text and children are left out when empty, so a reader must treat both as optional.
        if (!node.text.empty())
            m_json->Field("text", node.text);
        if (!node.children.empty())
        {
            m_json->BeginArray("children");
            for (const CallParam& child : node.children)
                WriteNode(child);
            m_json->End();
        }
        m_json->End();
    }

    // This and the four references after it point at the caller's objects, which must outlive the
    // builder.
    const Options& m_options;
    const Queries& m_queries;
    vastel::IDXFrameFile& m_frame;
    const UsageGraphHost& m_host;
    const Json& m_shaderTools;
    // Must stay declared before m_text, which is constructed with a reference to it; members are
    // constructed in the order of their declaration.
    TextOut m_out;                    // the text form's output; the JSON form writes through m_json
    std::optional<JsonStream> m_json; // the JSON form, or none for the text
    TextWriter m_text;
    uint64_t m_preFrameCalls = 0;
    uint64_t m_listBBase = 0;
    // Draws and dispatches numbered in frame order, by erg index.
    std::map<uint64_t, uint64_t> m_drawOfErg;
    // In order of first use, which is the order of the shaders section.
    std::vector<SeenShader> m_shaders;
    // From a shader's key to its position in m_shaders. Entries are not removed or moved, so the
    // positions stay valid.
    std::unordered_map<std::string, size_t> m_shaderIndex;
};

} // namespace

// Writes to out as it goes, so an exception on the way leaves the part already written there. A
// null graph means that the notifications are not part of the document.
void WriteDocument(const Options& options, const Queries& queries, vastel::IDXFrameFile& frame,
                   const UsageGraphHost& host, GraphSpool* graph, int status, int exitCode,
                   const vastel::FrameFileCounts& counts, const Json& shaderTools, std::ostream& out)
{
    Builder builder(options, queries, frame, host, shaderTools, out);
    const HeaderFields header = ReadHeader(frame.GetHeader());
    // The names cross over here: the field "status" holds exitCode, and "open_status" holds the
    // parameter status. The log folder is null when none was given.
    builder.WriteHead(Object("capture", options.path, "status", exitCode, "open_status", status,
                             "open_status_name", NameJson(kOpenStatuses, status), "header",
                             Object("api_id", header.apiId, "api_name", header.apiName, "version",
                                    header.version, "embedded_block_size", header.embeddedSize),
                             "embedded_data_size", frame.GetEmbeddedData().size(), "system_information",
                             frame.GetSystemInformation(), "unknown_records", counts.unknownRecords,
                             "skipped_calls", counts.skippedCalls, "unparsed_calls", counts.unparsedCalls,
                             "unparsed_records", counts.unparsedRecords, "unsectioned_calls",
                             counts.unsectionedCalls, "unknown_record_kinds", counts.unknownRecordKinds,
                             "missing_ends", counts.missingEnds, "missing_embedded_blocks",
                             counts.missingEmbeddedBlocks, "log_folder",
                             options.logFolder.empty() ? Json(nullptr) : Json(options.logFolder)));
    // A view of one call or one erg leaves out the pre-frame lists and the regions, but their
    // sizes still count in the capture indexes.
    if (options.call < 0 && options.region < 0)
    {
        builder.WriteList(vastel::kPreFrameListA, "pre_frame_a", "pre-frame list A");
        builder.WriteList(vastel::kPreFrameListB, "pre_frame_b", "pre-frame list B");
        builder.WriteRegions();
    }
    // These three depend on their order: the first collects the shaders, the second completes
    // their lists of draws, and the third prints both.
    builder.WriteFrame();
    builder.ShaderUsersOverFrame();
    builder.WriteShaders();
    // Raised after the shaders and before WriteEnd, so a document that ends this way has no
    // closing. The reason passes through Escape, as it may hold any bytes.
    if (graph && !builder.WriteGraph(*graph))
        throw std::runtime_error("the usage-graph notifications " + Escape(graph->Failure()));
    builder.WriteEnd();
}

// The result is in the order of the region list, and a draw's number is its position here. Builder
// takes its numbering from this function, so a caller that numbers draws by it agrees with the
// document.
std::vector<uint64_t> DrawErgs(vastel::IDXFrameFile& frame)
{
    std::vector<uint64_t> draws;
    for (const auto& erg : frame.GetAPIRegions(vastel::kRegionErg))
        if (erg->Kind() == 1 || erg->Kind() == 2)
            draws.push_back(erg->Index());
    return draws;
}

std::string DumpJson(const Json& document)
{
    // Two blanks of indent, and characters outside ASCII are left as they are. Bytes that are not
    // valid UTF-8 become the replacement character; with the library's default setting dump would
    // throw on them.
    return EscapeControlsInJson(document.dump(2, ' ', false, Json::error_handler_t::replace)) + "\n";
}

} // namespace inspector
