// The frame data loader: reads a capture into call lists, initial resource states and data views.
#pragma once

#include "capture/CaptureStream.h"
#include "capture/MessageFactory.h"
#include "vastel/DataView.h"
#include "vastel/DeferredByteView.h"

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

// Every status but 3 and 4 keeps what was read; with 5 and 6 reading stopped early, with 7 some records
// could not be read as written.
enum FrameLoadStatus : int
{
    kLoadOk = 0,
    kLoadVersionTooOld = 3,
    kLoadOpenFailed = 4,
    kLoadBadToken = 5,      // a record token did not parse; reading stopped there
    kLoadCutShort = 6,      // the data ends inside a record, in a zero-filled tail or before the end record,
                            // or the embedded block the header names lies (partly) past the end
    kLoadDamagedRecords = 7 // records were damaged or lost (LoadDamage counts them); the rest is kept
};

// Records of the captures loaded that could not be read as they were written.
struct LoadDamage
{
    uint64_t unknown_calls = 0;        // token no message type is known for: kept without a message
    uint64_t unparsed_calls = 0;       // message did not parse: kept with what the parser filled in
    uint64_t unparsed_records = 0;     // state, system-information or back-buffer record that did not parse
    uint64_t unsectioned_calls = 0;    // call before any section marker: stepped over
    uint64_t unknown_record_kinds = 0; // token record of a kind this reader does not know: stepped over
    uint64_t missing_ends = 0;         // capture whose data ends before its end-of-capture record
    uint64_t missing_embedded_blocks = 0; // capture whose header names an embedded block the file does
                                          // not hold whole: no byte of it is kept

    // Records read as something other than what was written (a missing end is no such record).
    bool RecordsDamaged() const
    {
        return unknown_calls != 0 || unparsed_calls != 0 || unparsed_records != 0 || unsectioned_calls != 0 ||
               unknown_record_kinds != 0;
    }
    bool Any() const { return RecordsDamaged() || missing_ends != 0 || missing_embedded_blocks != 0; }
    bool operator==(const LoadDamage&) const = default;
    LoadDamage operator-(const LoadDamage& earlier) const
    {
        return {unknown_calls - earlier.unknown_calls,
                unparsed_calls - earlier.unparsed_calls,
                unparsed_records - earlier.unparsed_records,
                unsectioned_calls - earlier.unsectioned_calls,
                unknown_record_kinds - earlier.unknown_record_kinds,
                missing_ends - earlier.missing_ends,
                missing_embedded_blocks - earlier.missing_embedded_blocks};
    }
};

// Whether a Load with this status read the capture (all of it or part).
constexpr bool LoadReadCapture(int status)
{
    return status != kLoadOpenFailed && status != kLoadVersionTooOld;
}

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
    // single-barrier calls between two markers. A later Load appends to the lists and the states, its
    // call indices following the earlier ones; each state keeps the data of the capture it came from.
    int Load(const std::string& path, bool split_barriers);

    const CallList& GetPreFrameCalls1() const { return m_pre_frame_section_1; }
    const CallList& GetPreFrameCalls2() const { return m_pre_frame_section_2; }
    const CallList& GetFrameCalls() const { return m_payload_section; }

    const std::vector<InitialResourceState>& GetInitialResourceStates() const { return m_states; }
    const InitialResourceState* FindInitialResourceState(uint64_t resource) const;
    // The resource's initial bytes, read from the capture on the first request; the view keeps those
    // bytes (the pages they lie on) alive, so it stays readable after the loader is gone. Once the loader
    // is gone, the bytes read that no view holds are given back to the system. Empty without a state,
    // for size 0, for a span that does not lie inside the initial resource data, or when the file no
    // longer holds it. Safe to call from several threads at once.
    Qor::ByteView GetResourceData(uint64_t resource) const;
    // The same bytes, read only when first asked for (by any copy of the answer, from any thread). Until
    // then the answer keeps the capture's file open, after that only its bytes, so it may outlive the
    // loader.
    Qor::DeferredByteView GetDeferredResourceData(uint64_t resource) const;
    // The bytes [offset, offset + size) of the initial resource data of the capture loaded last (none
    // when it had none), on the same terms as GetResourceData.
    Qor::ByteView GetResourceDataSpan(uint64_t offset, uint64_t size) const;
    // The same bytes, read when first asked for, on the terms of GetDeferredResourceData.
    Qor::DeferredByteView GetDeferredResourceDataSpan(uint64_t offset, uint64_t size) const;
    // Length of that initial resource data: every span handed out lies inside it.
    uint64_t GetResourceDataSize() const { return m_raw_data.size; }

    std::string GetSystemInformation() const { return m_system_information.info_json(); }
    const std::vector<uint8_t>& GetEmbeddedBlock() const { return m_embedded_block; }
    const uint8_t* GetHeader() const { return m_header.data(); }
    uint32_t GetBackBufferIndex() const { return m_back_buffer_index; }
    const std::string& GetPath() const { return m_path; }

    // What every Load so far could not read as written, and the captures whose data ended before their
    // end-of-capture record (the writer always ends with one). Calls whose token no message type is known for
    // keep their place in their list without a message, so that every later call keeps its index; a
    // record of a kind (bits 48 to 63 set) this reader does not know is stepped over alone.
    const LoadDamage& GetDamage() const { return m_damage; }
    uint64_t GetUnknownCallCount() const { return m_damage.unknown_calls; }
    uint64_t GetUnsectionedCallCount() const { return m_damage.unsectioned_calls; }
    uint64_t GetUnknownRecordKindCount() const { return m_damage.unknown_record_kinds; }

private:
    // Where a state's bytes are: a raw chunk of one capture's stream, which it keeps.
    struct RawData
    {
        std::shared_ptr<const utility::CaptureStream> stream;
        uint64_t offset = 0;
        uint64_t size = 0;
    };
    class DeferredSpan;
    // What keeps the bytes [offset, offset + size) of data in memory; null for a span outside it.
    static std::shared_ptr<const void> Hold(const RawData& data, uint64_t offset, uint64_t size);
    // The view holds hold, or a hold of its own when that is null.
    static Qor::ByteView Span(const RawData& data, uint64_t offset, uint64_t size, uint64_t resource,
                              std::shared_ptr<const void> hold);
    google::protobuf::Message* NewCallMessage(uint64_t token);
    void ReadEntries(bool split_barriers, int* token_status);
    void AddCall(CallList& list, uint64_t token, google::protobuf::Message* message, bool split_barriers);
    void SplitBarriers(CallList& list, google::protobuf::Message& message);
    void Append(CallList& list, uint64_t token, google::protobuf::Message* message);

    google::protobuf::Arena m_arena;
    CallMessageFactory m_factory;
    // The first message the factory made for a token, whose type later calls of the token take: a frame
    // uses few tokens over and over, and asking the factory costs a search of every token.
    struct MadeMessage
    {
        uint64_t token = 0;
        const google::protobuf::Message* first = nullptr;
    };
    std::array<MadeMessage, 256> m_made{};
    std::string m_path;
    CallList m_pre_frame_section_1;
    CallList m_pre_frame_section_2;
    CallList m_payload_section;
    RawData m_raw_data; // the last raw chunk read of the capture loaded last
    serializer::proto::common::SystemInformation m_system_information;
    std::vector<InitialResourceState> m_states;
    std::vector<RawData> m_state_data; // beside m_states: the raw chunk of the state's capture
    std::unordered_map<uint64_t, size_t> m_state_index;
    std::vector<uint8_t> m_embedded_block;
    uint32_t m_back_buffer_index = 0x00FFFFFF;
    std::array<uint8_t, utility::capture_header::kSize> m_header{};
    // One per capture loaded, the current one last; earlier ones stay for the views into their data, and
    // the data not read yet keeps its stream too. The concrete stream, so that the record readers compile
    // into the loader's loop.
    std::vector<std::shared_ptr<utility::CaptureStream>> m_streams;
    utility::CaptureStream* m_stream = nullptr;
    int64_t m_next_index = 0;
    LoadDamage m_damage;
    bool m_cut_short = false; // of the current Load: a record after a token was missing
    bool m_ended = false;     // of the current Load: its end-of-capture record was read
};

} // namespace vastel
