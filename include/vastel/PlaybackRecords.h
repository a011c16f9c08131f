// Request, reply and result records that the host passes to the playback client; their layouts are host
// contract.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vastel
{

// Call indices named callIndex (or callIndices, first, second) count from the first frame call on the host's
// side and from the first call of the capture on the player's; the playback client shifts them.

struct CallRef
{
    uint64_t value0 = 0;
    // With 120 capture calls ahead of the first frame call, index 5 on the host's side is 125 on
    // the player's. The same shift is due wherever this record is embedded, as in CallRefEntry and
    // Tag1Record.
    uint64_t callIndex = 0;
    // Seven 32-bit words end at byte 44, and four bytes of padding round the record up to 48. The
    // defaulted comparison goes member by member, so the padding has no effect on equality, as it
    // could have with memcmp.
    uint32_t values[7] = {};
    bool operator==(const CallRef&) const = default;
};

// The numbers in value48 and value56 are byte offsets, so a field that moves also outgrows its
// name.
struct CallRefEntry
{
    CallRef ref;
    uint64_t value48 = 0;
    uint64_t value56 = 0;
    bool operator==(const CallRefEntry&) const = default;
};

struct CallBlob
{
    // Four bytes of padding follow, because callIndex has to start at a multiple of 8.
    uint32_t value0 = 0;
    uint64_t callIndex = 0;
    std::vector<uint8_t> bytes;
    bool operator==(const CallBlob&) const = default;
};

struct CallValue
{
    uint64_t callIndex = 0;
    // Raw bytes without a type: copy them out with memcpy to read them as a number, since a
    // pointer cast would break the aliasing rules.
    uint8_t data[8] = {};
    bool operator==(const CallValue&) const = default;
};

struct CallListEntry
{
    uint32_t value0 = 0;
    uint64_t value8 = 0;
    uint32_t values[4] = {};
    // The elements are 32 bits wide, unlike the 64-bit callIndex of the records above, so a
    // shifted index has to fit in 32 bits as well.
    std::vector<uint32_t> callIndices;
    bool operator==(const CallListEntry&) const = default;
};

// Both members are call indices and shift together: with 120 calls ahead of the first frame call,
// {5, 9} becomes {125, 129}.
struct CallPair
{
    uint64_t first = 0;
    uint64_t second = 0;
    bool operator==(const CallPair&) const = default;
};

// Equality also covers the fields that are not sent. A request rebuilt from the transfer with
// value168 at its default 0 therefore differs from a sender's request that holds 7 there.
struct ReplayRequest
{
    std::vector<uint8_t> bytes0;
    std::vector<CallBlob> blobs;
    std::vector<CallRefEntry> refEntries;
    std::vector<CallValue> values;
    // Four vectors of 24 bytes each come first, which gives the offset 96.
    std::vector<uint32_t> list96;
    std::vector<CallListEntry> listEntries;
    std::vector<uint32_t> list144;
    uint64_t value168 = 0; // not sent
    uint32_t value176 = 0;
    uint32_t value180 = 0; // not sent
    std::vector<CallPair> pairs;
    // Not being sent does not make the two blocks removable: without one of them flag240 would
    // move to 224 and the layout check below would stop the build.
    uint8_t block208[16] = {}; // not sent
    uint8_t block224[16] = {}; // not sent
    uint8_t flag240 = 0;
    uint8_t flag241 = 0;
    uint8_t flag242 = 0;
    bool operator==(const ReplayRequest&) const = default;
};

struct PlaybackResultRecord
{
    // The default is 4294967295, not 0. Together with value64, value332 and value336 it means that
    // a default record is not an all-zero one, so start from a newly constructed record.
    uint32_t value0 = ~0u;
    uint32_t value4 = 0;
    std::vector<uint32_t> list8;
    uint32_t value32 = 0;
    std::vector<uint32_t> list40;
    uint8_t value64 = 5;
    uint8_t value65 = 0;
    // Six strings of 32 bytes fill 72 to 264, where value264 begins.
    std::string texts[6];
    uint32_t value264 = 0;
    std::string text272;
    uint8_t value304 = 0;
    uint64_t value312 = 0;
    uint64_t value320 = 0;
    uint8_t value328 = 0;
    uint32_t value332 = ~0u;
    uint32_t value336 = ~0u;
    // Reusing a record for another result carries the old text along unless the caller clears it.
    // The text also counts in the comparison, so two records with the same transferred fields can
    // still be unequal.
    std::string hostText; // not transferred: a record read again keeps it
    bool operator==(const PlaybackResultRecord&) const = default;
};

struct FetchedResults
{
    uint32_t value0 = 0;
    std::vector<PlaybackResultRecord> records;
    bool operator==(const FetchedResults&) const = default;
};

struct QueryStringReply
{
    std::string text;
    // The string ends at 32 and these 28 bytes reach 60, which puts value60 in place. They take
    // part in the comparison too.
    uint8_t untouched32[28] = {};
    uint32_t value60 = 0;
    uint32_t value64 = 0;
    uint32_t value68 = 0;
    bool operator==(const QueryStringReply&) const = default;
};

struct Command6Entry
{
    std::string first;
    // Declaration order fixes only the memory layout. Reader and writer must both handle this
    // string first; as both members are strings, a mix-up would compile and silently swap them.
    std::string second; // travels before first
    uint8_t flag = 0;
    bool operator==(const Command6Entry&) const = default;
};

struct Command6Request
{
    uint64_t value0 = 0;
    std::vector<Command6Entry> entries;
    std::string text32;
    std::string text64;
    uint32_t value96 = 0;
    uint32_t value100 = 0;
    uint32_t value104 = 0;
    // Three bytes of padding follow, since the next vector needs a multiple of 8: 109 becomes 112.
    uint8_t flag108 = 0;
    std::vector<std::string> texts112;
    std::vector<std::string> texts136;
    bool operator==(const Command6Request&) const = default;
};

struct Command6Reply
{
    uint32_t value0 = 0;
    uint32_t value4 = 0;
    uint64_t value8 = 0;
    std::string text;
    uint8_t flag = 0;
    bool operator==(const Command6Reply&) const = default;
};

struct Command7Reply
{
    uint64_t value0 = 0;
    uint8_t flag = 0;
    // Each inner list has its own length and may be empty, so one list's size says nothing about
    // another's.
    std::vector<std::vector<uint32_t>> lists;
    bool operator==(const Command7Reply&) const = default;
};

// Records of the replay result stream.

struct Block48
{
    // Size 48 and alignment 1 leave no gaps in a vector: three blocks take 144 contiguous bytes.
    uint8_t bytes[48] = {};
    bool operator==(const Block48&) const = default;
};

struct Tag1Record
{
    CallRef ref;
    uint64_t value48 = 0;
    uint32_t value56 = 0;
    uint32_t value60 = 0;
    std::vector<uint8_t> bytes;
    std::vector<Block48> blocks;
    bool operator==(const Tag1Record&) const = default;
};

struct Tag2Record
{
    uint64_t callIndex = 0;
    uint32_t value8 = 0;
    // Copying the eight bytes from value8 onwards in one piece would swap the two values, so they
    // have to be transferred one at a time.
    uint32_t value12 = 0; // travels before value8
    std::string text;
    bool operator==(const Tag2Record&) const = default;
};

struct Tag3Entry
{
    uint64_t value0 = 0;
    uint64_t value8 = 0;
    // It lies between transferred fields, so a reader goes from value8 straight to value20 and a
    // new entry keeps 0 here.
    uint32_t value16 = 0; // not transferred
    uint32_t value20 = 0;
    uint16_t value24 = 0;
    std::string text;
    bool operator==(const Tag3Entry&) const = default;
};

struct Tag3Record
{
    uint32_t value0 = 0;
    uint32_t value4 = 0;
    uint32_t value8 = 0;
    std::string text16;
    // Bridges the gap from the end of text16 at 48 to text56.
    uint8_t unused48[8] = {};
    std::string text56;
    uint64_t value88 = 0;
    uint64_t value96 = 0;
    uint64_t value104 = 0;
    std::vector<Tag3Entry> entries;
    std::vector<std::string> texts;
    uint32_t value160 = 0;
    bool operator==(const Tag3Record&) const = default;
};

struct Tag4Entry
{
    // A 32-bit index again, so the shift has to stay within that width.
    uint32_t callIndex = 0;
    uint32_t value4 = 0;
    uint64_t value8 = 0;
    uint32_t value16 = 0;
    bool operator==(const Tag4Entry&) const = default;
};

struct Tag4Record
{
    uint64_t value0 = 0;
    // A reader has to fill bytes first although this list comes earlier in memory; following the
    // declaration order would misread the stream.
    std::vector<Tag4Entry> entries; // travels after bytes
    std::vector<uint8_t> bytes;
    bool operator==(const Tag4Record&) const = default;
};

struct Tag5Record
{
    uint64_t value0 = 0;
    std::vector<uint64_t> values;
    bool operator==(const Tag5Record&) const = default;
};

using Tag6Pair = std::pair<uint64_t, uint64_t>;

struct Tag7Record
{
    // Holds value32 at offset 32; reading into a used record leaves the earlier contents here.
    uint8_t untouched0[32] = {}; // not transferred
    uint32_t value32 = 0;
    std::vector<uint8_t> bytes;
    uint32_t value64 = 0;
    bool operator==(const Tag7Record&) const = default;
};

struct Tag8Record
{
    uint32_t callIndex = 0;
    uint32_t value4 = 0;
    std::string text;
    bool operator==(const Tag8Record&) const = default;
};

// Records are sorted into one container per tag, so the lists alone do not show how different tags
// were interleaved. The members are not in tag order either: 5 and 6 come before 4.
struct ReplayResults
{
    uint8_t pending = 0;
    std::vector<Tag1Record> tag1Records;
    std::vector<Tag2Record> tag2Records;
    std::vector<Tag3Record> tag3Records;
    std::vector<Tag5Record> tag5Records;
    std::vector<std::vector<Tag6Pair>> tag6Lists;
    std::vector<Tag4Record> tag4Records;
    // Held by value, not in a list, so there is room for one record, and one that never arrived
    // looks the same as one with default contents.
    Tag7Record tag7;
    std::vector<Tag8Record> tag8Records;
    bool operator==(const ReplayResults&) const = default;
};

// The offsets the host compiles against.
static_assert(sizeof(CallRef) == 48 && offsetof(CallRef, callIndex) == 8 && offsetof(CallRef, values) == 16);
static_assert(sizeof(CallRefEntry) == 64 && offsetof(CallRefEntry, value48) == 48);
static_assert(sizeof(CallBlob) == 40 && offsetof(CallBlob, callIndex) == 8 &&
              offsetof(CallBlob, bytes) == 16);
static_assert(sizeof(CallValue) == 16 && sizeof(CallPair) == 16);
static_assert(sizeof(CallListEntry) == 56 && offsetof(CallListEntry, value8) == 8 &&
              offsetof(CallListEntry, values) == 16 && offsetof(CallListEntry, callIndices) == 32);
// The last flag ends at 243, which rounds up to 248.
static_assert(sizeof(ReplayRequest) == 248 && offsetof(ReplayRequest, blobs) == 24 &&
              offsetof(ReplayRequest, refEntries) == 48 && offsetof(ReplayRequest, values) == 72 &&
              offsetof(ReplayRequest, list96) == 96 && offsetof(ReplayRequest, listEntries) == 120 &&
              offsetof(ReplayRequest, list144) == 144 && offsetof(ReplayRequest, value168) == 168 &&
              offsetof(ReplayRequest, value176) == 176 && offsetof(ReplayRequest, value180) == 180 &&
              offsetof(ReplayRequest, pairs) == 184 && offsetof(ReplayRequest, block208) == 208 &&
              offsetof(ReplayRequest, block224) == 224 && offsetof(ReplayRequest, flag240) == 240 &&
              offsetof(ReplayRequest, flag241) == 241 && offsetof(ReplayRequest, flag242) == 242);
// The numbers need a 24-byte vector and a 32-byte string, as in 64-bit libstdc++. A standard
// library with other sizes, such as libc++ with its 24-byte string, fails to compile here.
static_assert(
    sizeof(PlaybackResultRecord) == 376 && offsetof(PlaybackResultRecord, list8) == 8 &&
    offsetof(PlaybackResultRecord, value32) == 32 && offsetof(PlaybackResultRecord, list40) == 40 &&
    offsetof(PlaybackResultRecord, value64) == 64 && offsetof(PlaybackResultRecord, texts) == 72 &&
    offsetof(PlaybackResultRecord, value264) == 264 && offsetof(PlaybackResultRecord, text272) == 272 &&
    offsetof(PlaybackResultRecord, value304) == 304 && offsetof(PlaybackResultRecord, value312) == 312 &&
    offsetof(PlaybackResultRecord, value320) == 320 && offsetof(PlaybackResultRecord, value328) == 328 &&
    offsetof(PlaybackResultRecord, value332) == 332 && offsetof(PlaybackResultRecord, value336) == 336 &&
    offsetof(PlaybackResultRecord, hostText) == 344);
static_assert(offsetof(FetchedResults, records) == 8);
static_assert(offsetof(QueryStringReply, value60) == 60 && offsetof(QueryStringReply, value68) == 68);
static_assert(sizeof(Command6Entry) == 72 && offsetof(Command6Entry, second) == 32 &&
              offsetof(Command6Entry, flag) == 64);
static_assert(sizeof(Command6Request) == 160 && offsetof(Command6Request, entries) == 8 &&
              offsetof(Command6Request, text32) == 32 && offsetof(Command6Request, text64) == 64 &&
              offsetof(Command6Request, value96) == 96 && offsetof(Command6Request, value100) == 100 &&
              offsetof(Command6Request, value104) == 104 && offsetof(Command6Request, flag108) == 108 &&
              offsetof(Command6Request, texts112) == 112 && offsetof(Command6Request, texts136) == 136);
static_assert(offsetof(Command6Reply, value8) == 8 && offsetof(Command6Reply, text) == 16 &&
              offsetof(Command6Reply, flag) == 48);
static_assert(offsetof(Command7Reply, flag) == 8 && offsetof(Command7Reply, lists) == 16);
static_assert(sizeof(Tag1Record) == 112 && offsetof(Tag1Record, value48) == 48 &&
              offsetof(Tag1Record, value56) == 56 && offsetof(Tag1Record, value60) == 60 &&
              offsetof(Tag1Record, bytes) == 64 && offsetof(Tag1Record, blocks) == 88);
static_assert(sizeof(Tag2Record) == 48 && offsetof(Tag2Record, value12) == 12 &&
              offsetof(Tag2Record, text) == 16);
static_assert(sizeof(Tag3Entry) == 64 && offsetof(Tag3Entry, value16) == 16 &&
              offsetof(Tag3Entry, value20) == 20 && offsetof(Tag3Entry, value24) == 24 &&
              offsetof(Tag3Entry, text) == 32);
// The final 32-bit value ends at 164 and padding makes it 168, the distance between neighbouring
// records in a vector.
static_assert(sizeof(Tag3Record) == 168 && offsetof(Tag3Record, text16) == 16 &&
              offsetof(Tag3Record, text56) == 56 && offsetof(Tag3Record, value88) == 88 &&
              offsetof(Tag3Record, value104) == 104 && offsetof(Tag3Record, entries) == 112 &&
              offsetof(Tag3Record, texts) == 136 && offsetof(Tag3Record, value160) == 160);
static_assert(sizeof(Tag4Entry) == 24 && offsetof(Tag4Entry, value8) == 8 &&
              offsetof(Tag4Entry, value16) == 16);
static_assert(sizeof(Tag4Record) == 56 && offsetof(Tag4Record, entries) == 8 &&
              offsetof(Tag4Record, bytes) == 32);
static_assert(sizeof(Tag5Record) == 32 && offsetof(Tag5Record, values) == 8);
static_assert(sizeof(Tag7Record) == 72 && offsetof(Tag7Record, value32) == 32 &&
              offsetof(Tag7Record, bytes) == 40 && offsetof(Tag7Record, value64) == 64);
static_assert(sizeof(Tag8Record) == 40 && offsetof(Tag8Record, value4) == 4 &&
              offsetof(Tag8Record, text) == 8);
// Growth of tag7 shows up here, as 152 plus its 72 bytes gives 224. Growth of a record kept in a
// vector does not, because the vector stays at 24 bytes; the separate checks above catch that.
static_assert(sizeof(ReplayResults) == 248 && offsetof(ReplayResults, tag1Records) == 8 &&
              offsetof(ReplayResults, tag2Records) == 32 && offsetof(ReplayResults, tag3Records) == 56 &&
              offsetof(ReplayResults, tag5Records) == 80 && offsetof(ReplayResults, tag6Lists) == 104 &&
              offsetof(ReplayResults, tag4Records) == 128 && offsetof(ReplayResults, tag7) == 152 &&
              offsetof(ReplayResults, tag8Records) == 224);

} // namespace vastel
