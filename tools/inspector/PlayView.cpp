// The play view: the result records of a replay by kind, each shown with what it holds. The meaning of the
// records' values is the player's; the view names each kind by what it carries and shows its fields in the
// order of the record's layout.
#include "PlayView.h"

#include "DrawState.h"
#include "Escape.h"
#include "Names.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace inspector
{
namespace
{

using Json = nlohmann::ordered_json;

// Every list of a record shows at most this many items, and bytes at most this many; the full count is
// given beside them.
constexpr size_t kMaxItems = 64;
// Counted in bytes before they become text, so a full excerpt is 128 hexadecimal digits.
// RecordText compares the full count with the same limit to decide whether to print an ellipsis.
constexpr size_t kMaxBytes = 64;

// The kinds of result record, by tag, with what each holds.
struct RecordKind
{
    int tag;
    const char* name;
    const char* holds;
};

// KindHeader looks rows up by tag and copies the name and description into the JSON, from which
// the text view prints them. A tag passed to it must have a row here.
constexpr RecordKind kKinds[] = {
    {1, "call results", "a call with its values, bytes and 48-byte blocks"},
    {2, "call texts", "a call with two values and a text"},
    {3, "tables", "values, two texts, entries of values and a text each, and a list of texts"},
    {4, "call lists", "a value, bytes and entries that each name a call with its values"},
    {5, "value lists", "a value and a list of values"},
    {6, "pair lists", "a list of pairs of values"},
    {7, "closing values", "two values and bytes; only the last one sent is kept, zero when none was"},
    {8, "call notes", "calls with a value and a text each; only the last list sent is kept"},
};

std::string HexBytes(const uint8_t* bytes, size_t size)
{
    std::string text;
    // Two digits and the terminator snprintf writes.
    char pair[3];
    for (size_t i = 0; i < size; ++i)
    {
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

// The count is the full size while the digits stop at the cap: 100 bytes give a byte_count of 100
// and the digits of the first 64.
void AddBytes(Json& record, const std::vector<uint8_t>& bytes)
{
    record["byte_count"] = bytes.size();
    record["bytes"] = HexBytes(bytes.data(), std::min(bytes.size(), kMaxBytes));
}

// A list of items cut to the cap, with its full count as "<key>_count" before it.
template <typename T, typename F>
void AddList(Json& record, const char* key, const char* countKey, const std::vector<T>& items, F&& item)
{
    // Made as an array from the start, so an empty list shows as [] and not as null. With 100
    // items it holds the first 64 and the count says 100.
    Json list = Json::array();
    for (size_t i = 0; i < items.size() && i < kMaxItems; ++i)
        list.push_back(item(items[i]));
    record[countKey] = items.size();
    record[key] = std::move(list);
}

// Turns each record type into a JSON object through an overload of Record. The overloads share a
// small set of keys (call, values, texts, bytes and the lists), which is what lets RecordText
// print any kind without knowing its tag. It keeps a reference to the frame's call list, so the
// frame must outlive it.
class Builder
{
public:
    explicit Builder(vastel::IDXFrameFile& frame) : m_calls(frame.GetAPICalls(vastel::kFrameList)) {}

    // The frame call a record names, with the call's method name beside it (null for an index the frame
    // does not have).
    Json Call(uint64_t index) const
    {
        // The name is null for an index past the list, for an empty entry and for a call that
        // gives no name; the index itself is shown in every case.
        const char* name = index < m_calls.size() && m_calls[index] ? m_calls[index]->Name() : nullptr;
        return {{"call", index}, {"call_name", name ? Json(name) : Json(nullptr)}};
    }

    Json Record(const vastel::Tag1Record& r) const
    {
        Json out = Call(r.ref.callIndex);
        // The braces make a one-element array, to which the rest is appended in order: value0, the
        // listed values, then the last three.
        Json values = {r.ref.value0};
        for (const uint32_t v : r.ref.values)
            values.push_back(v);
        // The casts give all three one type, without which the braced list could not be looped
        // over.
        for (const uint64_t v : {r.value48, uint64_t(r.value56), uint64_t(r.value60)})
            values.push_back(v);
        out["values"] = std::move(values);
        AddBytes(out, r.bytes);
        AddList(out, "blocks", "block_count", r.blocks,
                [](const vastel::Block48& b) { return HexBytes(b.bytes, sizeof b.bytes); });
        return out;
    }

    Json Record(const vastel::Tag2Record& r) const
    {
        Json out = Call(r.callIndex);
        out["values"] = {r.value8, r.value12};
        // A single text still goes into a list, since RecordText loops over texts for every kind.
        out["texts"] = {r.text};
        return out;
    }

    Json Record(const vastel::Tag3Record& r) const
    {
        // The outer braces become an object because each element is a pair that starts with a
        // string; the two texts inside are plain strings and so become an array.
        Json out = {{"values", {r.value0, r.value4, r.value8, r.value88, r.value96, r.value104, r.value160}},
                    {"texts", {r.text16, r.text56}}};
        AddList(out, "entries", "entry_count", r.entries,
                [](const vastel::Tag3Entry& e) -> Json {
                    return {{"values", {e.value0, e.value8, e.value20, e.value24}}, {"texts", {e.text}}};
                });
        AddList(out, "listed_texts", "listed_text_count", r.texts, [](const std::string& t) { return t; });
        return out;
    }

    Json Record(const vastel::Tag4Record& r) const
    {
        Json out = {{"values", {r.value0}}};
        AddBytes(out, r.bytes);
        AddList(out, "entries", "entry_count", r.entries,
                [this](const vastel::Tag4Entry& e)
                {
                    // An entry has the same keys as a record, so RecordText can print it by
                    // calling itself.
                    Json entry = Call(e.callIndex);
                    entry["values"] = {e.value4, e.value8, e.value16};
                    return entry;
                });
        return out;
    }

    Json Record(const vastel::Tag5Record& r) const
    {
        Json out = {{"values", {r.value0}}};
        AddList(out, "listed_values", "listed_value_count", r.values, [](uint64_t v) { return v; });
        return out;
    }

    Json Record(const std::vector<vastel::Tag6Pair>& pairs) const
    {
        // One record of this kind is a whole list of pairs, so the cap applies twice: to the lists
        // shown and to the pairs within each.
        Json out = Json::object();
        AddList(out, "pairs", "pair_count", pairs,
                [](const vastel::Tag6Pair& p) {
                    // An array of two numbers, which RecordText reads back by position.
                    return Json{p.first, p.second};
                });
        return out;
    }

    Json Record(const vastel::Tag7Record& r) const
    {
        Json out = {{"values", {r.value32, r.value64}}};
        AddBytes(out, r.bytes);
        return out;
    }

    Json Record(const vastel::Tag8Record& r) const
    {
        Json out = Call(r.callIndex);
        out["values"] = {r.value4};
        out["texts"] = {r.text};
        return out;
    }

    // The element type picks the Record overload, so a new record type needs an overload here,
    // besides its row in kKinds. The records themselves are cut to the cap like any other list.
    template <typename T> Json Kind(int tag, const std::vector<T>& records) const
    {
        Json out = KindHeader(tag);
        AddList(out, "records", "count", records, [this](const T& r) { return Record(r); });
        return out;
    }

    static Json KindHeader(int tag)
    {
        // The result is used without a test for the end, so the tag must be one of the table's.
        const auto kind = std::find_if(std::begin(kKinds), std::end(kKinds),
                                       [tag](const RecordKind& k) { return k.tag == tag; });
        return {{"tag", tag}, {"name", kind->name}, {"holds", kind->holds}};
    }

private:
    const std::vector<std::shared_ptr<IAPICall>>& m_calls;
};

// One record on a line (its call, values, texts and bytes), then its blocks, entries and pairs.
void RecordText(const Json& r, const std::string& indent, const std::string& label, std::ostream& out)
{
    // Prints whatever keys the record has. Each is tested first because reading a missing key from
    // a const JSON object is not allowed, and a list's count key is expected wherever the list is.
    out << indent << label;
    if (r.contains("call"))
    {
        out << " call " << r["call"];
        if (r["call_name"].is_string())
            out << " (" << Escape(r["call_name"].get<std::string>()) << ")";
    }
    if (r.contains("values"))
    {
        out << "  values";
        for (const Json& v : r["values"])
            out << " " << v;
    }
    if (r.contains("texts"))
    {
        out << "  texts";
        for (const Json& t : r["texts"])
            out << " \"" << Escape(t.get<std::string>()) << "\"";
    }
    if (r.contains("bytes"))
    {
        out << "  bytes " << r["byte_count"];
        // Exactly 64 bytes print without an ellipsis and 65 with one; no bytes print just "bytes
        // 0".
        if (r["byte_count"].get<uint64_t>() > 0)
            out << ": " << r["bytes"].get<std::string>()
                << (r["byte_count"].get<uint64_t>() > kMaxBytes ? " ..." : "");
    }
    out << "\n";
    const std::string inner = indent + "  ";
    const auto list = [&](const char* key, const char* countKey, const char* noun)
    { out << inner << noun << ": " << Shown(r[key], r[countKey]) << "\n"; };
    if (r.contains("blocks"))
    {
        list("blocks", "block_count", "blocks");
        for (const Json& b : r["blocks"])
            out << inner << "  " << b.get<std::string>() << "\n";
    }
    if (r.contains("entries"))
    {
        list("entries", "entry_count", "entries");
        size_t i = 0;
        // Goes one level down only, as entries hold no entries of their own.
        for (const Json& e : r["entries"])
            RecordText(e, inner + "  ", "[" + std::to_string(i++) + "]", out);
    }
    if (r.contains("listed_texts"))
    {
        list("listed_texts", "listed_text_count", "listed texts");
        for (const Json& t : r["listed_texts"])
            out << inner << "  \"" << Escape(t.get<std::string>()) << "\"\n";
    }
    if (r.contains("listed_values"))
    {
        list("listed_values", "listed_value_count", "listed values");
        // An empty list ends with its heading, without a blank indented line after it.
        if (!r["listed_values"].empty())
        {
            out << inner << " ";
            for (const Json& v : r["listed_values"])
                out << " " << v;
            out << "\n";
        }
    }
    if (r.contains("pairs"))
    {
        list("pairs", "pair_count", "pairs");
        if (!r["pairs"].empty())
        {
            out << inner << " ";
            // The pair 3 and 7 prints as "3:7".
            for (const Json& p : r["pairs"])
                out << " " << p[0] << ":" << p[1];
            out << "\n";
        }
    }
}

} // namespace

Json PlayResults(const vastel::ReplayResults& results, vastel::IDXFrameFile& frame)
{
    const Builder builder(frame);
    Json kinds = Json::array();
    kinds.push_back(builder.Kind(1, results.tag1Records));
    kinds.push_back(builder.Kind(2, results.tag2Records));
    kinds.push_back(builder.Kind(3, results.tag3Records));
    kinds.push_back(builder.Kind(4, results.tag4Records));
    kinds.push_back(builder.Kind(5, results.tag5Records));
    kinds.push_back(builder.Kind(6, results.tag6Lists));
    // The results hold a single record of this kind and not a vector, so its header, count and
    // one-element list are put together by hand in the form Kind gives the others. Its count is 1
    // even when the player sent none.
    Json closing = Builder::KindHeader(7);
    closing["count"] = 1;
    closing["records"] = Json::array({builder.Record(results.tag7)});
    kinds.push_back(std::move(closing));
    kinds.push_back(builder.Kind(8, results.tag8Records));
    // Stored as a boolean because PlayResultsText reads it with get<bool>, which throws on a
    // number.
    return {{"pending", results.pending != 0}, {"kinds", std::move(kinds)}};
}

// Works from the JSON of PlayResults alone, so the text shows the same records under the same
// caps. It expects that exact shape and does not check for missing keys.
std::string PlayResultsText(const Json& results)
{
    std::ostringstream out;
    out << "  pending: " << (results["pending"].get<bool>() ? "true" : "false") << "\n";
    for (const Json& kind : results["kinds"])
    {
        out << "  " << kind["name"].get<std::string>() << " (tag " << kind["tag"]
            << "): " << Shown(kind["records"], kind["count"]) << "; each holds "
            << kind["holds"].get<std::string>() << "\n";
        size_t i = 0;
        for (const Json& r : kind["records"])
            RecordText(r, "    ", "[" + std::to_string(i++) + "]", out);
    }
    return out.str();
}

} // namespace inspector
