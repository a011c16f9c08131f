// One value written into a message field by the field's C++ type, for tests that fill whole messages.
#pragma once

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <cstdint>
#include <string>

namespace testsupport
{

// What a field takes, one member per C++ type a field can have; each filler chooses its own values.
struct FieldValue
{
    int64_t signedValue = 0;
    uint64_t unsignedValue = 0;
    float floatValue = 0;
    double doubleValue = 0;
    bool boolValue = false;
    const google::protobuf::EnumValueDescriptor* enumValue = nullptr;
    std::string text;
};

// Sets a scalar, enumeration or string field of m, or adds an element when the field repeats. Message fields
// are left to the caller, which recurses on its own terms.
inline void PutField(google::protobuf::Message& m, const google::protobuf::FieldDescriptor* f,
                     const FieldValue& v)
{
    using google::protobuf::FieldDescriptor;
    const google::protobuf::Reflection* r = m.GetReflection();
    const bool add = f->is_repeated();
    switch (f->cpp_type())
    {
    case FieldDescriptor::CPPTYPE_INT32:
        add ? r->AddInt32(&m, f, static_cast<int32_t>(v.signedValue))
            : r->SetInt32(&m, f, static_cast<int32_t>(v.signedValue));
        break;
    case FieldDescriptor::CPPTYPE_INT64:
        add ? r->AddInt64(&m, f, v.signedValue) : r->SetInt64(&m, f, v.signedValue);
        break;
    case FieldDescriptor::CPPTYPE_UINT32:
        add ? r->AddUInt32(&m, f, static_cast<uint32_t>(v.unsignedValue))
            : r->SetUInt32(&m, f, static_cast<uint32_t>(v.unsignedValue));
        break;
    case FieldDescriptor::CPPTYPE_UINT64:
        add ? r->AddUInt64(&m, f, v.unsignedValue) : r->SetUInt64(&m, f, v.unsignedValue);
        break;
    case FieldDescriptor::CPPTYPE_FLOAT:
        add ? r->AddFloat(&m, f, v.floatValue) : r->SetFloat(&m, f, v.floatValue);
        break;
    case FieldDescriptor::CPPTYPE_DOUBLE:
        add ? r->AddDouble(&m, f, v.doubleValue) : r->SetDouble(&m, f, v.doubleValue);
        break;
    case FieldDescriptor::CPPTYPE_BOOL:
        add ? r->AddBool(&m, f, v.boolValue) : r->SetBool(&m, f, v.boolValue);
        break;
    case FieldDescriptor::CPPTYPE_ENUM:
        add ? r->AddEnum(&m, f, v.enumValue) : r->SetEnum(&m, f, v.enumValue);
        break;
    case FieldDescriptor::CPPTYPE_STRING:
        add ? r->AddString(&m, f, v.text) : r->SetString(&m, f, v.text);
        break;
    case FieldDescriptor::CPPTYPE_MESSAGE:
        break;
    }
}

} // namespace testsupport
