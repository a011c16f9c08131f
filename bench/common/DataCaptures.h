// Two captures of the same calls and initial resource states, one holding initial resource data the
// states address and one without it, for what that data adds to a load or an open.
#pragma once

#include "CaptureEnd.h"
#include "capture/CaptureFormat.h"
#include "capture/CaptureStream.h"

#include "schema/common.pb.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>

namespace bench_support
{

// Written to the temporary folder and removed with the object. The data is a hole in the file (it reads
// as zeros): gigabytes are written in no time and take neither disk nor page cache until read. States
// come first, then the data, then what `calls` writes (sections and calls).
class DataCaptures
{
public:
    static constexpr uint64_t kStates = 4096;
    using CallWriter = std::function<void(utility::CaptureStream& writer)>;

    // The resource of state i; each state addresses dataBytes / kStates bytes.
    static constexpr uint64_t Resource(uint64_t i) { return 0x10000 + i; }

    DataCaptures(const std::string& name, uint64_t dataBytes, const CallWriter& calls)
        : m_stateBytes(dataBytes / kStates)
    {
        const auto folder = std::filesystem::temp_directory_path();
        const std::string stem = "vastel-bench-" + name + "-" + std::to_string(getpid());
        m_withData = (folder / (stem + "-with.capture")).string();
        m_withoutData = (folder / (stem + "-without.capture")).string();
        const std::string tail = (folder / (stem + "-calls.capture")).string();
        utility::CaptureStream writer;
        writer.OpenWrite(tail, 2);
        calls(writer);
        WriteEndOfCapture(writer);
        writer.Close();
        Write(m_withData, true, tail);
        Write(m_withoutData, false, tail);
        std::filesystem::remove(tail);
    }
    ~DataCaptures()
    {
        std::filesystem::remove(m_withData);
        std::filesystem::remove(m_withoutData);
    }
    DataCaptures(const DataCaptures&) = delete;
    DataCaptures& operator=(const DataCaptures&) = delete;

    const std::string& WithData() const { return m_withData; }
    const std::string& WithoutData() const { return m_withoutData; }
    uint64_t StateBytes() const { return m_stateBytes; }

private:
    void Write(const std::string& path, bool data, const std::string& tail) const
    {
        namespace common = serializer::proto::common;
        utility::CaptureStream writer;
        writer.OpenWrite(path, 2);
        common::FunctionToken token;
        common::InitialResourceState resource;
        token.set_token(static_cast<uint64_t>(vastel::CaptureRecordKind::InitialResourceState));
        for (uint64_t i = 0; i < kStates; ++i)
        {
            resource.set_resource(Resource(i));
            resource.set_offset(i * m_stateBytes);
            resource.set_size(m_stateBytes);
            writer.WriteMessagePair(token, resource);
        }
        if (data)
        {
            token.set_token(static_cast<uint64_t>(vastel::CaptureRecordKind::InitialResourceData));
            writer.WriteMessage(token);
        }
        writer.Close();
        // The raw chunk in its long form, its bytes left a hole, then the records of the calls.
        std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(0, std::ios::end);
        if (data)
        {
            uint8_t head[12];
            utility::StoreLittleEndian<uint32_t>(head, utility::kLongRawChunkMarker);
            utility::StoreLittleEndian<uint64_t>(head + 4, m_stateBytes * kStates);
            file.write(reinterpret_cast<const char*>(head), sizeof head);
            file.seekp(static_cast<std::streamoff>(m_stateBytes * kStates), std::ios::cur);
        }
        std::ifstream calls(tail, std::ios::binary);
        calls.seekg(utility::capture_header::kSize);
        file << calls.rdbuf();
    }

    uint64_t m_stateBytes;
    std::string m_withData;
    std::string m_withoutData;
};

} // namespace bench_support
