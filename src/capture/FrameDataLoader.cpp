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

FrameDataLoader::FrameDataLoader(CallMessageFactory factory) : m_factory(factory) {}

FrameDataLoader::~FrameDataLoader()
{
    // Messages on the arena go with it; the streams go first. A stream a deferred view still needs stays
    // open for it, but from here on keeps only the bytes views hold.
    for (const auto& stream : m_streams)
    {
        stream->KeepOnlyHeld();
    }
    m_streams.clear();
}

int FrameDataLoader::Load(const std::string& path, bool split_barriers)
{
    // A stream that does not open, or whose version is refused, reads nothing and replaces nothing:
    // the data of what was loaded before stays reachable.
    auto stream = std::make_shared<utility::CaptureStream>();
    if (stream->OpenRead(path) != utility::kStreamOk)
    {
        return kLoadOpenFailed;
    }
    if (stream->Version() < utility::capture_header::kOldestReadableVersion)
    {
        return kLoadVersionTooOld;
    }
    m_stream = stream.get();
    m_streams.push_back(std::move(stream));
    m_path = path;
    m_stream->GetHeader(m_header.data());
    const LoadDamage before = m_damage;
    // A block the file does not hold (the stream logs where it was to lie) is data the file lost, like a
    // record cut off: the host hears the capture is incomplete.
    const bool block_missing = m_stream->ReadEmbeddedBlock(&m_embedded_block) != utility::kStreamOk;
    if (block_missing)
    {
        ++m_damage.missing_embedded_blocks;
    }
    m_stream->Rewind();

    m_cut_short = false;
    m_ended = false;
    // Each capture's states address only its own data: none when it has none.
    m_raw_data = RawData{};
    int token_status = utility::kStreamOk;
    ReadEntries(split_barriers, &token_status);
    m_state_data.resize(m_states.size(), m_raw_data);

    const bool cut_short = m_cut_short || m_stream->DataCutShort();
    // A capture cut between two records, or holding its header alone, reads like a whole one but for the
    // end record, which the writer always puts last; a bad token stopped reading before the end.
    const bool reached_end = token_status == utility::kStreamOk || token_status == utility::kStreamEndOfData;
    if (reached_end && !m_ended)
    {
        ++m_damage.missing_ends;
    }
    const LoadDamage damage = m_damage - before;
    if (damage.RecordsDamaged())
    {
        QOR_LOG_ERROR(
            "records of " + path + " that could not be read: " + std::to_string(damage.unknown_calls) +
            " calls with an unknown token (kept without a message), " +
            std::to_string(damage.unparsed_calls) + " calls that did not parse (kept as parsed), " +
            std::to_string(damage.unparsed_records) +
            " states or other records that did not parse (kept as parsed), " +
            std::to_string(damage.unsectioned_calls) + " calls before any section marker (skipped), " +
            std::to_string(damage.unknown_record_kinds) + " of an unknown record kind (skipped)");
    }
    if (token_status != utility::kStreamOk && token_status != utility::kStreamEndOfData)
    {
        return kLoadBadToken;
    }
    for (size_t i = 0; i < m_states.size(); ++i)
    {
        m_state_index[m_states[i].resource()] = i;
    }
    if (cut_short)
    {
        QOR_LOG_ERROR(path + " ends before its data does: what was read up to there is kept");
        return kLoadCutShort;
    }
    if (damage.missing_ends != 0)
    {
        QOR_LOG_ERROR(path + " ends without its end-of-capture record: what was read up to there is kept");
        return kLoadCutShort;
    }
    if (block_missing)
    {
        return kLoadCutShort;
    }
    return damage.RecordsDamaged() ? kLoadDamagedRecords : kLoadOk;
}

void FrameDataLoader::ReadEntries(bool split_barriers, int* token_status)
{
    CallList* current = nullptr;
    // A record a token announces must be there: its absence means the file was cut behind the token. A
    // record that does not parse keeps what the parser filled in, and is counted.
    auto read = [this](google::protobuf::Message* message, uint64_t& unparsed)
    {
        const int status = m_stream->ReadMessage(message);
        if (status == utility::kStreamEndOfData)
        {
            m_cut_short = true;
        }
        else if (status != utility::kStreamOk && ++unparsed <= kSkipReportLimit)
        {
            QOR_LOG_ERROR(message->GetDescriptor()->full_name() + " record did not parse: kept as parsed");
        }
        return status;
    };
    uint64_t value = 0;
    while ((*token_status = m_stream->ReadFunctionToken(&value)) == utility::kStreamOk)
    {
        switch (static_cast<CaptureRecordKind>(value))
        {
        case CaptureRecordKind::PreFrameSection1:
            current = &m_pre_frame_section_1;
            continue;
        case CaptureRecordKind::PreFrameSection2:
            current = &m_pre_frame_section_2;
            continue;
        case CaptureRecordKind::PayloadSection:
        {
            serializer::proto::common::BackBufferIndex index;
            read(&index, m_damage.unparsed_records);
            m_back_buffer_index = index.index();
            current = &m_payload_section;
            continue;
        }
        case CaptureRecordKind::InitialResourceState:
            m_states.emplace_back();
            read(&m_states.back(), m_damage.unparsed_records);
            continue;
        case CaptureRecordKind::InitialResourceData:
        {
            uint64_t offset = 0;
            uint64_t size = 0;
            const int status = m_stream->ReadRawChunk(&offset, &size);
            if (status == utility::kStreamOk)
            {
                m_raw_data = RawData{m_streams.back(), offset, size};
            }
            else if (status == utility::kStreamEndOfData)
            {
                m_cut_short = true;
            }
            continue;
        }
        case CaptureRecordKind::SystemInformation:
            read(&m_system_information, m_damage.unparsed_records);
            continue;
        case CaptureRecordKind::EndOfCapture:
            m_ended = true;
            *token_status = utility::kStreamOk;
            return;
        default:
            break;
        }

        // A record kind this reader does not know is that one token record: stepping over anything more
        // would lose the calls behind it.
        if (IsRecordKind(value))
        {
            if (++m_damage.unknown_record_kinds <= kSkipReportLimit)
            {
                QOR_LOG_ERROR("unknown record kind " + Hex(value) + ": record skipped");
            }
            continue;
        }

        // A call without a list is stepped over by its length so that the records behind it are still
        // found; a call without a known message type keeps its place (and so every later call its
        // index) as a record without a message.
        Message* message = current ? NewCallMessage(value) : nullptr;
        if (!message)
        {
            uint64_t& count = current ? m_damage.unknown_calls : m_damage.unsectioned_calls;
            if (++count <= kSkipReportLimit)
            {
                QOR_LOG_ERROR((current
                                   ? "unknown call token " + Hex(value) + ": kept without a message"
                                   : "call before any section marker, token " + Hex(value) + ": skipped"));
            }
            if (m_stream->SkipMessage() == utility::kStreamEndOfData)
            {
                m_cut_short = true;
                *token_status = utility::kStreamOk;
                return;
            }
            if (current)
            {
                Append(*current, value, nullptr);
            }
            continue;
        }
        if (read(message, m_damage.unparsed_calls) == utility::kStreamEndOfData)
        {
            *token_status = utility::kStreamOk;
            return;
        }
        AddCall(*current, value, message, split_barriers);
    }
}

Message* FrameDataLoader::NewCallMessage(uint64_t token)
{
    MadeMessage& made = m_made[(token ^ (token >> 16) ^ (token >> 29)) & (m_made.size() - 1)];
    if (made.first && made.token == token)
    {
        return made.first->New(&m_arena);
    }
    Message* message = m_factory(token, &m_arena);
    if (message)
    {
        made = MadeMessage{token, message};
    }
    return message;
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
    const auto found = m_state_index.find(resource);
    if (found == m_state_index.end())
    {
        return {};
    }
    const InitialResourceState& state = m_states[found->second];
    return Span(m_state_data[found->second], state.offset(), state.size(), resource, nullptr);
}

// A state's bytes, read on the first Get; until then it keeps their stream, so it may outlive the loader.
// It holds its span from the start: bytes of it that another view read stay as they were read, and the
// answer holds only the span, not the stream.
class FrameDataLoader::DeferredSpan final : public Qor::DeferredByteView::Source
{
public:
    DeferredSpan(RawData data, uint64_t offset, uint64_t size, uint64_t resource)
        : m_data(std::move(data)), m_offset(offset), m_size(size), m_resource(resource),
          m_hold(Hold(m_data, offset, size))
    {
    }

private:
    Qor::ByteView Fetch() const override
    {
        Qor::ByteView view = Span(m_data, m_offset, m_size, m_resource, m_hold);
        m_data.stream.reset(); // the answer never changes: the file is no longer needed
        return view;
    }

    mutable RawData m_data;
    uint64_t m_offset;
    uint64_t m_size;
    uint64_t m_resource;
    std::shared_ptr<const void> m_hold;
};

Qor::DeferredByteView FrameDataLoader::GetDeferredResourceData(uint64_t resource) const
{
    const auto found = m_state_index.find(resource);
    if (found == m_state_index.end())
    {
        return {};
    }
    const InitialResourceState& state = m_states[found->second];
    const RawData& data = m_state_data[found->second];
    if (state.size() == 0 || !data.stream)
    {
        return {};
    }
    return Qor::DeferredByteView(
        std::make_shared<DeferredSpan>(data, state.offset(), state.size(), resource));
}

Qor::ByteView FrameDataLoader::GetResourceDataSpan(uint64_t offset, uint64_t size) const
{
    return Span(m_raw_data, offset, size, 0, nullptr);
}

Qor::DeferredByteView FrameDataLoader::GetDeferredResourceDataSpan(uint64_t offset, uint64_t size) const
{
    if (size == 0 || !m_raw_data.stream)
    {
        return {};
    }
    return Qor::DeferredByteView(std::make_shared<DeferredSpan>(m_raw_data, offset, size, 0));
}

std::shared_ptr<const void> FrameDataLoader::Hold(const RawData& data, uint64_t offset, uint64_t size)
{
    if (size == 0 || !data.stream || offset > data.size || size > data.size - offset)
    {
        return nullptr;
    }
    return data.stream->HoldSpan(data.offset + offset, size);
}

Qor::ByteView FrameDataLoader::Span(const RawData& data, uint64_t offset, uint64_t size, uint64_t resource,
                                    std::shared_ptr<const void> hold)
{
    if (size == 0 || !data.stream)
    {
        return {};
    }
    auto what = [&]
    {
        return (resource != 0 ? "initial data of resource " + std::to_string(resource)
                              : std::string("resource data span")) +
               " (offset " + std::to_string(offset) + ", size " + std::to_string(size) + ")";
    };
    if (offset > data.size || size > data.size - offset)
    {
        QOR_LOG_ERROR(what() + " lies outside the initial resource data of " + std::to_string(data.size) +
                      " bytes");
        return {};
    }
    if (!hold)
    {
        hold = Hold(data, offset, size);
    }
    const uint8_t* bytes = data.stream->ReadSpan(data.offset + offset, size);
    if (!bytes)
    {
        QOR_LOG_ERROR(what() + (data.stream->ContentsChanged()
                                    ? " was not read: the capture was changed since it was opened"
                                    : " could not be read: the capture no longer holds it"));
        return {};
    }
    // The hold keeps the pages the bytes lie on, and only those: a view a host keeps after the loader, the
    // resources and the frame file are gone still reads them, without keeping all else that was read.
    return Qor::ByteView(std::move(hold), bytes, size);
}

} // namespace vastel
