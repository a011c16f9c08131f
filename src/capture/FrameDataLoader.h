// The frame data loader: reads a capture into call lists, initial resource states and data views.
#pragma once

#include "capture/CaptureStream.h"
#include "capture/MessageFactory.h"
#include "vastel/DataView.h"

#include "schema/common.pb.h"

#include <google/protobuf/arena.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace vastel
{

// One recorded call: its token, its message (owned by the loader's arena) and its running index, signed
// like every call index of the library.
struct CaptureCallRecord
{
    uint64_t token = 0;
    google::protobuf::Message* message = nullptr;
    int64_t index = 0;
};

using CallMessageFactory = google::protobuf::Message* (*)(const uint64_t& token,
                                                          google::protobuf::Arena* arena);

enum FrameLoadStatus : int
{
    kLoadOk = 0,
    kLoadVersionTooOld = 3,
    kLoadOpenFailed = 4,
    kLoadBadToken = 5,     // a record token did not parse; what was read before it is kept
    kLoadAlreadyLoaded = 6 // a loader reads one capture in its life (a failed attempt does not count)
};

class FrameDataLoader
{
public:
    using InitialResourceState = serializer::proto::common::InitialResourceState;
    using CallList = std::vector<CaptureCallRecord>;

    explicit FrameDataLoader(CallMessageFactory factory = &CreateCallMessage);
    ~FrameDataLoader();
    FrameDataLoader(const FrameDataLoader&) = delete;
    FrameDataLoader& operator=(const FrameDataLoader&) = delete;

    // Returns a FrameLoadStatus. With split_barriers every multi-barrier ResourceBarrier call becomes
    // single-barrier calls between two markers.
    int Load(const std::string& path, bool split_barriers);

    const CallList& GetPreFrameCalls1() const { return m_pre_frame_section_1; }
    const CallList& GetPreFrameCalls2() const { return m_pre_frame_section_2; }
    const CallList& GetFrameCalls() const { return m_payload_section; }

    const std::vector<InitialResourceState>& GetInitialResourceStates() const { return m_states; }
    const InitialResourceState* FindInitialResourceState(uint64_t resource) const;
    // The resource's initial bytes inside the mapping; empty without a state, for size 0, or for a
    // span that does not lie inside the initial resource data.
    Qor::ByteView GetResourceData(uint64_t resource) const;
    const uint8_t* GetResourceDataBase() const;
    // Length of the initial resource data: every span handed out lies inside it.
    uint64_t GetResourceDataSize() const { return m_raw_data_size; }

    std::string GetSystemInformation() const { return m_system_information.info_json(); }
    const std::vector<uint8_t>& GetEmbeddedBlock() const { return m_embedded_block; }
    const uint8_t* GetHeader() const { return m_header.data(); }
    uint32_t GetBackBufferIndex() const { return m_back_buffer_index; }
    const std::string& GetPath() const { return m_path; }

    // Call records that were stepped over: tokens no message type is known for, and calls that
    // came before any section marker.
    uint64_t GetUnknownCallCount() const { return m_unknown_calls; }
    uint64_t GetUnsectionedCallCount() const { return m_unsectioned_calls; }
    // Token records of a kind (bits 48 to 63 set) this reader does not know, each stepped over alone.
    uint64_t GetUnknownRecordKindCount() const { return m_unknown_record_kinds; }

private:
    void Reset();
    void ReadEntries(CallList** current, bool split_barriers, int* token_status);
    void AddCall(CallList& list, uint64_t token, google::protobuf::Message* message, bool split_barriers);
    void SplitBarriers(CallList& list, google::protobuf::Message& message);
    void Append(CallList& list, uint64_t token, google::protobuf::Message* message);

    google::protobuf::Arena m_arena;
    CallMessageFactory m_factory;
    std::string m_path;
    CallList m_pre_frame_section_1;
    CallList m_pre_frame_section_2;
    CallList m_payload_section;
    uint64_t m_raw_data_offset = 0;
    uint64_t m_raw_data_size = 0;
    serializer::proto::common::SystemInformation m_system_information;
    std::vector<InitialResourceState> m_states;
    std::unordered_map<uint64_t, size_t> m_state_index;
    std::vector<uint8_t> m_embedded_block;
    uint32_t m_back_buffer_index = 0x00FFFFFF;
    std::array<uint8_t, utility::capture_header::kSize> m_header{};
    std::unique_ptr<utility::ICaptureStream> m_stream;
    const uint8_t* m_mapped_base = nullptr;
    int64_t m_next_index = 0;
    uint64_t m_unknown_calls = 0;
    uint64_t m_unsectioned_calls = 0;
    uint64_t m_unknown_record_kinds = 0;
    bool m_loaded = false;
};

} // namespace vastel
