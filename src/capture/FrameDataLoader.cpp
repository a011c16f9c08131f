// Frame data loader: record sequence of a capture into call lists, states and data views.
#include "capture/FrameDataLoader.h"

#include "runtime/log/Log.h"

#include "schema/d3d12/id3d12graphicscommandlist_args.pb.h"
#include "schema/plb/plb_functions_args.pb.h"

#include <google/protobuf/message.h>

#include <algorithm>
#include <cstdio>

namespace vastel
{

namespace
{
using google::protobuf::Message;
using ResourceBarrierCall = serializer::proto::D3D12::ID3D12GraphicsCommandList::ResourceBarrier;
using MarkerCall = serializer::proto::plb::plbMarker;

// Individual reports of skipped records stop here; the totals are logged once per load.
constexpr uint64_t kSkipReportLimit = 16;

std::string Hex(uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof(text), "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

} // namespace

namespace
{
// Larger blocks than protobuf's default keep the arena's allocator out of a million-call load.
google::protobuf::ArenaOptions LoaderArenaOptions()
{
    google::protobuf::ArenaOptions options;
    options.start_block_size = 4096;
    options.max_block_size = 256 * 1024;
    return options;
}
} // namespace

FrameDataLoader::FrameDataLoader(CallMessageFactory factory)
    : m_arena(LoaderArenaOptions()), m_factory(factory)
{
}

FrameDataLoader::~FrameDataLoader()
{
    // Messages on the arena go with it; the stream (and with it the mapping) goes first.
    m_stream.reset();
}

int FrameDataLoader::Load(const std::string& path, bool split_barriers)
{
    if (m_loaded)
    {
        QOR_LOG_ERROR("a loader reads one capture; refused to load " + path + " after " + m_path);
        return kLoadAlreadyLoaded;
    }
    // Only a load that succeeded counts: what a failed attempt read goes, so a retry starts afresh.
    Reset();
    m_stream = utility::CreateCaptureStream();
    if (m_stream->OpenRead(path) != utility::kStreamOk)
    {
        return kLoadOpenFailed;
    }
    // The mapping is there once the file is open, also for a capture whose version is refused.
    const uint8_t* base = nullptr;
    if (m_stream->MappedBase(&base) == utility::kStreamOk)
    {
        m_mapped_base = base;
    }
    if (m_stream->Version() < utility::capture_header::kOldestReadableVersion)
    {
        return kLoadVersionTooOld;
    }
    m_path = path;
    m_stream->GetHeader(m_header.data());
    m_stream->ReadEmbeddedBlock(&m_embedded_block);
    m_stream->Rewind();

    CallList* current = nullptr;
    int token_status = utility::kStreamOk;
    ReadEntries(&current, split_barriers, &token_status);

    if (m_unknown_calls != 0 || m_unsectioned_calls != 0 || m_unknown_record_kinds != 0)
    {
        QOR_LOG_ERROR("skipped records in " + path + ": " + std::to_string(m_unknown_calls) +
                      " calls with an unknown token, " + std::to_string(m_unsectioned_calls) +
                      " calls before any section marker, " + std::to_string(m_unknown_record_kinds) +
                      " of an unknown record kind");
    }
    if (token_status != utility::kStreamOk && token_status != utility::kStreamEndOfData)
    {
        return kLoadBadToken;
    }
    for (size_t i = 0; i < m_states.size(); ++i)
    {
        m_state_index[m_states[i].resource()] = i;
    }
    m_loaded = true;
    return kLoadOk;
}

void FrameDataLoader::Reset()
{
    // The messages of a failed attempt stay on the arena until the loader goes; nothing points at them.
    m_path.clear();
    m_pre_frame_section_1.clear();
    m_pre_frame_section_2.clear();
    m_payload_section.clear();
    m_raw_data_offset = 0;
    m_raw_data_size = 0;
    m_system_information.Clear();
    m_states.clear();
    m_state_index.clear();
    m_embedded_block.clear();
    m_back_buffer_index = 0x00FFFFFF;
    m_header.fill(0);
    m_stream.reset();
    m_mapped_base = nullptr;
    m_next_index = 0;
    m_unknown_calls = 0;
    m_unsectioned_calls = 0;
    m_unknown_record_kinds = 0;
}

void FrameDataLoader::ReadEntries(CallList** current, bool split_barriers, int* token_status)
{
    uint64_t value = 0;
    while ((*token_status = m_stream->ReadFunctionToken(&value)) == utility::kStreamOk)
    {
        switch (static_cast<CaptureRecordKind>(value))
        {
        case CaptureRecordKind::PreFrameSection1:
            *current = &m_pre_frame_section_1;
            continue;
        case CaptureRecordKind::PreFrameSection2:
            *current = &m_pre_frame_section_2;
            continue;
        case CaptureRecordKind::PayloadSection:
        {
            serializer::proto::common::BackBufferIndex index;
            m_stream->ReadMessage(&index);
            m_back_buffer_index = index.index();
            *current = &m_payload_section;
            continue;
        }
        case CaptureRecordKind::InitialResourceState:
            m_states.emplace_back();
            m_stream->ReadMessage(&m_states.back());
            continue;
        case CaptureRecordKind::InitialResourceData:
        {
            uint64_t offset = 0;
            uint64_t size = 0;
            if (m_stream->ReadRawChunk(&offset, &size) == utility::kStreamOk)
            {
                m_raw_data_offset = offset;
                m_raw_data_size = size;
            }
            continue;
        }
        case CaptureRecordKind::SystemInformation:
            m_stream->ReadMessage(&m_system_information);
            continue;
        case CaptureRecordKind::EndOfCapture:
            *token_status = utility::kStreamOk;
            return;
        default:
            break;
        }

        // A record kind this reader does not know is that one token record: stepping over anything more
        // would lose the calls behind it.
        if (IsRecordKind(value))
        {
            if (++m_unknown_record_kinds <= kSkipReportLimit)
            {
                QOR_LOG_ERROR("unknown record kind " + Hex(value) + ": record skipped");
            }
            continue;
        }

        // A call without a list, or without a known message type, is stepped over by its length so
        // that the records behind it are still found.
        Message* message = *current ? m_factory(value, &m_arena) : nullptr;
        if (!message)
        {
            uint64_t& count = *current ? m_unknown_calls : m_unsectioned_calls;
            if (++count <= kSkipReportLimit)
            {
                QOR_LOG_ERROR((*current ? "unknown call token " : "call before any section marker, token ") +
                              Hex(value) + ": record skipped");
            }
            m_stream->SkipMessage();
            continue;
        }
        if (m_stream->ReadMessage(message) == utility::kStreamEndOfData)
        {
            *token_status = utility::kStreamOk;
            return;
        }
        AddCall(**current, value, message, split_barriers);
    }
}

void FrameDataLoader::Append(CallList& list, uint64_t token, Message* message)
{
    list.push_back(CaptureCallRecord{token, message, m_next_index++});
}

void FrameDataLoader::AddCall(CallList& list, uint64_t token, Message* message, bool split_barriers)
{
    if (split_barriers && token == kTokenResourceBarrier)
    {
        SplitBarriers(list, *message);
        return;
    }
    Append(list, token, message);
}

void FrameDataLoader::SplitBarriers(CallList& list, Message& message)
{
    // A factory other than the call tables' may make another message for the token: kept whole.
    const auto* barriers = google::protobuf::DynamicCastToGenerated<ResourceBarrierCall>(&message);
    if (!barriers)
    {
        QOR_LOG_ERROR("ResourceBarrier message " + message.GetDescriptor()->full_name() +
                      " cannot be split; kept whole");
        Append(list, kTokenResourceBarrier, &message);
        return;
    }
    const uint64_t declared = barriers->_numbarriers();
    const uint64_t present = static_cast<uint64_t>(barriers->_pbarriers_size());
    if (declared > present)
    {
        QOR_LOG_ERROR("ResourceBarrier declares " + std::to_string(declared) + " barriers and holds " +
                      std::to_string(present) + "; split into the barriers present");
    }
    const uint64_t count = std::min(declared, present);
    const uint64_t self = barriers->_self();

    auto add_marker = [&](serializer::proto::plb::PROTO_plbMarkerType_ENUM type)
    {
        auto* marker = google::protobuf::Arena::CreateMessage<MarkerCall>(&m_arena);
        marker->mutable__type()->set_safe(type);
        marker->set__marker_id(count);
        marker->set__self(self);
        Append(list, kTokenPlbMarker, marker);
    };

    if (count > 1)
    {
        add_marker(serializer::proto::plb::plbBeginResourceBarrier);
    }
    for (uint64_t i = 0; i < count; ++i)
    {
        auto* single = google::protobuf::Arena::CreateMessage<ResourceBarrierCall>(&m_arena);
        single->set__self(self);
        single->set__numbarriers(1);
        single->add__pbarriers()->CopyFrom(barriers->_pbarriers(static_cast<int>(i)));
        Append(list, kTokenResourceBarrier, single);
    }
    if (count > 1)
    {
        add_marker(serializer::proto::plb::plbEndResourceBarrier);
    }
}

const FrameDataLoader::InitialResourceState*
FrameDataLoader::FindInitialResourceState(uint64_t resource) const
{
    const auto found = m_state_index.find(resource);
    return found == m_state_index.end() ? nullptr : &m_states[found->second];
}

Qor::ByteView FrameDataLoader::GetResourceData(uint64_t resource) const
{
    const InitialResourceState* state = FindInitialResourceState(resource);
    if (!state || state->size() == 0 || !m_mapped_base)
    {
        return {};
    }
    if (state->offset() > m_raw_data_size || state->size() > m_raw_data_size - state->offset())
    {
        QOR_LOG_ERROR("initial data of resource " + std::to_string(resource) + " (offset " +
                      std::to_string(state->offset()) + ", size " + std::to_string(state->size()) +
                      ") lies outside the initial resource data of " + std::to_string(m_raw_data_size) +
                      " bytes");
        return {};
    }
    return Qor::ByteView(nullptr, m_mapped_base + m_raw_data_offset + state->offset(), state->size());
}

const uint8_t* FrameDataLoader::GetResourceDataBase() const
{
    return m_mapped_base ? m_mapped_base + m_raw_data_offset : nullptr;
}

} // namespace vastel
