// The inspector's text and JSON reports of a loaded capture.
#include "Report.h"
#include "HeaderFields.h"

#include "capture/CallInfo.h"
#include "capture/CaptureStream.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/text_format.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

namespace vastel::inspector
{

namespace
{

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using Json = nlohmann::ordered_json;

// Renders a loaded capture in two forms read from the same loader getters: PrintText streams
// lines, while JsonReport builds an ordered document that Dump later turns into a string. Both
// walk the lists given by Sections and resolve each record through FindCallInfo, CallName, SelfOf
// and ShowsSelf, so the two forms agree on names and on when an object is shown. With messages
// switched on, the text form uses protobuf's own printer and the JSON form uses MessageJson, which
// calls FieldValue and is called back by it for nested messages.
struct Section
{
    const char* key;   // JSON name
    std::string title; // text heading
    // Borrowed from the loader, so a Section must not outlive the loader it was made from.
    const FrameDataLoader::CallList* calls;
};

// The order here is the order of the sections in both reports. The frame's title carries the back
// buffer index, which is why titles are built strings while keys stay literals.
std::vector<Section> Sections(const FrameDataLoader& loader)
{
    return {
        {"pre_frame_1", "pre-frame section 1", &loader.GetPreFrameCalls1()},
        {"pre_frame_2", "pre-frame section 2", &loader.GetPreFrameCalls2()},
        {"frame", "frame (back buffer " + std::to_string(loader.GetBackBufferIndex()) + ")",
         &loader.GetFrameCalls()},
    };
}

std::string Hex(uint64_t value)
{
    // The longest result is "0x", 16 digits and the terminator, 19 bytes in all, so no 64-bit
    // value is cut. 255 gives "0xFF".
    char text[24];
    std::snprintf(text, sizeof(text), "0x%" PRIX64, value);
    return text;
}

std::string CallName(const CallInfo& info, uint64_t token)
{
    // The token stays in the fallback name, so two different unknown calls can still be told apart
    // in the text, which prints no separate token.
    return info.display_name ? info.display_name : "unknown call " + Hex(token);
}

uint64_t SelfOf(const CallInfo& info, const CaptureCallRecord& record)
{
    // The message is tested first because self_of takes it by reference. The result 0 covers a
    // call without self_of, a record without a message and a null object alike; ShowsSelf decides
    // which of them is printed.
    return info.self_of && record.message ? info.self_of(*record.message) : 0;
}

// Methods always show the object they act on; free functions only when they name one.
bool ShowsSelf(const CallInfo& info, uint64_t self)
{
    // A method whose record has no message therefore shows self 0x0, while a free function with 0
    // shows nothing.
    return info.self_of && (info.interface_name || self != 0);
}

std::string MessageText(const Message& message)
{
    std::string text;
    google::protobuf::TextFormat::Printer printer;
    // Each level is two spaces, so the message starts four spaces in, below the "  #index" line of
    // its call.
    printer.SetInitialIndentLevel(2);
    printer.PrintToString(message, &text);
    return text;
}

using ::inspector::HeaderFields;
using ::inspector::ReadHeader;

std::string Base64(const std::string& bytes)
{
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounds up to whole groups of three bytes, each giving four digits: 4 bytes need (4 + 2) / 3
    // * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3)
    {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        uint32_t group = 0;
        for (size_t k = 0; k < 3; ++k)
        {
            // Bytes past the end enter as zero bits. The cast matters where char is signed: a byte
            // of 0x80 or more would otherwise be sign-extended over the bytes already in the
            // group.
            group = (group << 8) | (k < n ? static_cast<uint8_t>(bytes[i + k]) : 0u);
        }
        for (size_t k = 0; k < 4; ++k)
        {
            // n bytes fill n + 1 digits and the rest is padding. The single byte 0x4D makes the
            // group 0x4D0000, whose first two digits are 19 and 16, so the output is "TQ==".
            out.push_back(k <= n ? kDigits[(group >> (18 - 6 * k)) & 0x3F] : '=');
        }
    }
    return out;
}

// One value of a field: the element at index of a repeated field, the value itself otherwise.
Json FieldValue(const Message& message, const FieldDescriptor* field, int index)
{
    const auto* r = message.GetReflection();
    const bool repeated = field->is_repeated();
    // Protobuf's reflection treats a getter of the wrong type as a fatal error, so each case must
    // pair its C++ type with the getter of that type, in the repeated and the single form.
    switch (field->cpp_type())
    {
    case FieldDescriptor::CPPTYPE_INT32:
        return repeated ? r->GetRepeatedInt32(message, field, index) : r->GetInt32(message, field);
    case FieldDescriptor::CPPTYPE_INT64:
        return repeated ? r->GetRepeatedInt64(message, field, index) : r->GetInt64(message, field);
    case FieldDescriptor::CPPTYPE_UINT32:
        return repeated ? r->GetRepeatedUInt32(message, field, index) : r->GetUInt32(message, field);
    case FieldDescriptor::CPPTYPE_UINT64:
        return repeated ? r->GetRepeatedUInt64(message, field, index) : r->GetUInt64(message, field);
    case FieldDescriptor::CPPTYPE_DOUBLE:
        return repeated ? r->GetRepeatedDouble(message, field, index) : r->GetDouble(message, field);
    case FieldDescriptor::CPPTYPE_FLOAT:
        return repeated ? r->GetRepeatedFloat(message, field, index) : r->GetFloat(message, field);
    case FieldDescriptor::CPPTYPE_BOOL:
        return repeated ? r->GetRepeatedBool(message, field, index) : r->GetBool(message, field);
    case FieldDescriptor::CPPTYPE_ENUM:
    {
        const int number =
            repeated ? r->GetRepeatedEnumValue(message, field, index) : r->GetEnumValue(message, field);
        const auto* value = field->enum_type()->FindValueByNumber(number);
        // A number the schema has no name for is kept as a number, so a reader of the JSON must
        // accept both forms.
        return value ? Json(value->name()) : Json(number);
    }
    case FieldDescriptor::CPPTYPE_STRING:
    {
        std::string scratch;
        // The reference may point into the message or into scratch, so scratch has to live until
        // the value has been copied into the JSON below.
        const std::string& text = repeated ? r->GetRepeatedStringReference(message, field, index, &scratch)
                                           : r->GetStringReference(message, field, &scratch);
        // Strings and bytes share one C++ type and are told apart by the declared type alone. Text
        // is passed on unchecked; Dump deals with bytes that are not UTF-8.
        return field->type() == FieldDescriptor::TYPE_BYTES ? Json(Base64(text)) : Json(text);
    }
    case FieldDescriptor::CPPTYPE_MESSAGE:
        return MessageJson(repeated ? r->GetRepeatedMessage(message, field, index)
                                    : r->GetMessage(message, field));
    }
    return nullptr;
}

} // namespace

Json MessageJson(const Message& message)
{
    // Starting from an object makes a message with no set fields come out as {} and not as null.
    Json out = Json::object();
    std::vector<const FieldDescriptor*> fields;
    // ListFields gives the set fields and the non-empty repeated ones in order of field number,
    // which becomes the key order. A map field counts as repeated and comes out as an array of key
    // and value objects.
    message.GetReflection()->ListFields(message, &fields);
    for (const FieldDescriptor* field : fields)
    {
        if (!field->is_repeated())
        {
            out[field->name()] = FieldValue(message, field, 0);
            continue;
        }
        Json values = Json::array();
        const int count = message.GetReflection()->FieldSize(message, field);
        for (int i = 0; i < count; ++i)
        {
            values.push_back(FieldValue(message, field, i));
        }
        out[field->name()] = std::move(values);
    }
    return out;
}

void PrintText(std::ostream& out, const ReportSettings& settings, const FrameDataLoader& loader)
{
    const HeaderFields header = ReadHeader(loader.GetHeader());
    out << "capture: " << settings.path << "\n";
    out << "api: " << (header.apiName.empty() ? "(none)" : header.apiName) << " (id " << Hex(header.apiId)
        << ")\n";
    out << "version: " << header.version << "\n";
    out << "embedded block: " << header.embeddedSize << " bytes\n";
    const std::string info = loader.GetSystemInformation();
    out << "system information: " << (info.empty() ? "(none)" : info) << "\n";
    out << "initial resource states: " << loader.GetInitialResourceStates().size()
        << ", initial resource data: " << loader.GetResourceDataSize() << " bytes\n";
    out << "skipped call records: " << loader.GetUnknownCallCount() << " with an unknown token, "
        << loader.GetUnsectionedCallCount() << " before any section; " << loader.GetUnknownRecordKindCount()
        << " records of an unknown kind\n";
    for (const Section& section : Sections(loader))
    {
        const size_t count = section.calls->size();
        out << "\n" << section.title << ": " << count << (count == 1 ? " call" : " calls") << "\n";
        for (const auto& record : *section.calls)
        {
            const CallInfo& info = FindCallInfo(record.token);
            out << "  #" << record.index << " " << CallName(info, record.token);
            // The object is read once and kept for both the test and the output. JsonReport uses
            // the same condition, so a change to one belongs in the other too.
            if (const uint64_t self = SelfOf(info, record); ShowsSelf(info, self))
            {
                out << "  self " << Hex(self);
            }
            out << "\n";
            if (settings.messages && record.message)
            {
                out << MessageText(*record.message);
            }
        }
    }
}

Json JsonReport(const ReportSettings& settings, const FrameDataLoader& loader, bool complete)
{
    const HeaderFields header = ReadHeader(loader.GetHeader());
    Json document;
    document["capture"] = settings.path;
    document["complete"] = complete;
    // A braced list whose elements are all pairs starting with a string becomes a JSON object; an
    // element of another shape would turn the whole value into an array.
    document["header"] = {{"api_id", header.apiId},
                          {"api_name", header.apiName},
                          {"version", header.version},
                          {"embedded_block_size", header.embeddedSize}};
    document["system_information"] = loader.GetSystemInformation();
    document["initial_resource_states"] = loader.GetInitialResourceStates().size();
    document["initial_resource_data_size"] = loader.GetResourceDataSize();
    document["skipped_calls"] = {{"unknown_token", loader.GetUnknownCallCount()},
                                 {"before_any_section", loader.GetUnsectionedCallCount()}};
    document["skipped_unknown_record_kinds"] = loader.GetUnknownRecordKindCount();
    Json sections = Json::array();
    for (const Section& section : Sections(loader))
    {
        Json calls = Json::array();
        for (const auto& record : *section.calls)
        {
            const CallInfo& info = FindCallInfo(record.token);
            Json call;
            call["index"] = record.index;
            // Tokens and objects are written as hex strings, so a reader that holds JSON numbers
            // as doubles loses no digits above 2^53.
            call["token"] = Hex(record.token);
            call["name"] = CallName(info, record.token);
            if (const uint64_t self = SelfOf(info, record); ShowsSelf(info, self))
            {
                call["self"] = Hex(self);
            }
            if (settings.messages && record.message)
            {
                call["message"] = MessageJson(*record.message);
            }
            calls.push_back(std::move(call));
        }
        // The count comes from the loader's list and not from the moved array, so it does not
        // depend on the order in which the braces are evaluated.
        sections.push_back(
            {{"name", section.key}, {"call_count", section.calls->size()}, {"calls", std::move(calls)}});
    }
    document["sections"] = std::move(sections);
    return document;
}

std::string Dump(const Json& document)
{
    return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

} // namespace vastel::inspector
