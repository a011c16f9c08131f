// A benchmark's capture written record by record: calls under their token, section markers and the records
// that carry a message, into a file in the temporary folder.
#pragma once

#include "capture/CaptureFormat.h"
#include "capture/CaptureStream.h"

#include "schema/common.pb.h"
#include "schema/d3d12/d3d12_structs.pb.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <unistd.h>

namespace bench_support
{

// The path of a benchmark's capture in the temporary folder, named by the benchmark and this process.
inline std::string TemporaryCapturePath(const std::string& name)
{
    return (std::filesystem::temp_directory_path() /
            ("vastel-" + name + "-" + std::to_string(getpid()) + ".capture"))
        .string();
}

// The path of the capture of `count` along a benchmark's axis, written by `write` the first time it is asked
// for in this process and removed when the process ends.
template <class Axis, class Write>
const std::string& GrownCapturePath(const std::string& name, Axis axis, uint64_t count, Write&& write)
{
    struct File
    {
        std::string path;
        ~File() { std::filesystem::remove(path); }
    };
    static std::map<std::pair<Axis, uint64_t>, std::unique_ptr<File>> files;
    std::unique_ptr<File>& file = files[{axis, count}];
    if (!file)
    {
        file = std::make_unique<File>();
        file->path =
            TemporaryCapturePath(name + "-" + std::to_string(int(axis)) + "-" + std::to_string(count));
        write(file->path, axis, count);
    }
    return file->path;
}

// A resource description of one mip and one layer: a buffer (dimension 1) or a texture of that size.
inline void DescribeResource(serializer::proto::D3D12::PROTO_D3D12_RESOURCE_DESC& desc, int dimension,
                             uint64_t width, uint32_t height)
{
    desc.mutable__dimension()->set_cast(dimension);
    desc.set__width(width);
    desc.set__height(height);
    desc.set__depthorarraysize(1);
    desc.set__miplevels(1);
}

class RecordWriter
{
public:
    explicit RecordWriter(utility::CaptureStream& writer) : m_writer(writer) {}

    void Call(uint64_t token, const google::protobuf::Message& message)
    {
        m_token.set_token(token);
        m_writer.WriteMessagePair(m_token, message);
    }
    // A record of the kind alone (a section marker, the start of initial data).
    void Marker(vastel::CaptureRecordKind kind)
    {
        m_token.set_token(static_cast<uint64_t>(kind));
        m_writer.WriteMessage(m_token);
    }
    // A record of the kind with its message (an initial resource state, the payload's back-buffer index).
    void Record(vastel::CaptureRecordKind kind, const google::protobuf::Message& message)
    {
        m_token.set_token(static_cast<uint64_t>(kind));
        m_writer.WriteMessagePair(m_token, message);
    }

private:
    utility::CaptureStream& m_writer;
    serializer::proto::common::FunctionToken m_token;
};

} // namespace bench_support
