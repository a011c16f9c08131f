// vastel::IDXFrameFile: one opened capture as the host sees it; virtual slot order is the contract.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vastel/IAPICall.h"
#include "vastel/IAPIRegion.h"
#include "vastel/IStateInstance.h"

namespace vastel
{

// Statuses of Open and BuildAPIRegions.
// With 4 and 6 the frame file keeps and builds everything that was read.
enum FrameFileStatus : int
{
    kFrameOk = 0,
    kFrameCannotOpen = 3, // the file is missing, unreadable or shorter than its header
    kFrameMissingMessage =
        4,                   // records were damaged or lost (GetFrameFileCounts says which); the rest is kept
    kFrameVersionTooOld = 5, // capture format version 257 or less
    kFrameIncomplete = 6,    // reading stopped at a record that did not parse or where a cut file ends (also
                             // between records, before the end-of-capture record: missingEnds counts it),
                             // or the header's embedded block is not in the file (missingEmbeddedBlocks)
    kFrameAlreadyOpened = 7, // a frame file opens one capture and builds its regions once
    kFrameFailed = 8,        // an internal failure, logged
    kFrameNotOpen = 9,       // BuildAPIRegions before a capture was opened: nothing is built, Open still may
};

// Selectors of GetAPICalls; any other value selects the frame's own calls.
enum CallListSelector : int
{
    kPreFrameListA = 0,
    kPreFrameListB = 1,
    kFrameList = 2,
};

// What the loader and the replay of an opened capture left out, so a host can say whether its view is
// complete and why. The struct only grows at its end: GetFrameFileCounts fills its first two fields (its
// first form), GetFrameFileCountsOfSize as many whole fields as the size the host passes holds.
struct FrameFileCounts
{
    uint64_t unknownRecords = 0;     // call records whose token no message of the schema decodes (each keeps
                                     // its place, as a call object named "unknown call 0x...")
    uint64_t skippedCalls = 0;       // frame calls the replay could not apply
    uint64_t unparsedCalls = 0;      // call records whose message did not parse: kept with what was parsed
    uint64_t unparsedRecords = 0;    // initial-state, system-information or back-buffer records that did
                                     // not parse: kept with what was parsed
    uint64_t unsectionedCalls = 0;   // call records before any section marker: left out
    uint64_t unknownRecordKinds = 0; // records of a kind this library does not know: left out
    uint64_t missingEnds = 0;        // 1 when the capture's data ends before its end-of-capture record (cut
                                     // inside a record or between two): what was read is kept
    uint64_t missingEmbeddedBlocks = 0; // 1 when the header's embedded block lies (partly) past the end of
                                        // the file: GetEmbeddedData is then empty
};

// Threads: each frame file owns its loader, replay, names and call objects, and shares nothing that changes
// with another, so frame files may be used on different threads at once. The calls on one frame file (and on
// the regions it hands out) come from one thread at a time. Open and BuildAPIRegions use threads of their own
// for their duration (cutting regions, describing long frames) and return when those are done; the usage
// graph host is called only on the thread that calls them, and on the one that calls CreateFrameFile.
// Objects a host holds (resource versions, descriptor heaps, descriptors, pipeline states, root and command
// signatures, state objects, command lists, views of contents) may be read on any thread, several at once,
// also while another thread queries the regions of their frame file and after that frame file is closed:
// their const members, a resource's Data and either form of a heap's CPUDescriptors, and copies of them. A
// held object answers after close what it answered before, but for what its header ties to the frame file
// (a pipeline state's shader bytecode, cached blob and shaders, a state object's message and library, an
// erg geometry record's input layout); every other object it names (a command list's bound objects and
// the heaps its table bindings name among them) it holds. What a host changes in a held object (a heap's
// map through the mutable CPUDescriptors, a resource's writes, state or flags) is what later reads of that
// object see, the frame file's queries included; such a change must not overlap any other use of that
// object, nor a query of its frame file's regions.
class IDXFrameFile
{
public:
    virtual int Open(const std::string& path, bool buildRegions, bool splitBarriers) = 0;      // 0
    virtual int BuildAPIRegions() = 0;                                                         // 1
    virtual const std::vector<uint8_t>& GetEmbeddedData() const = 0;                           // 2
    virtual const uint8_t* GetHeader() const = 0;                                              // 3: 704 bytes
    virtual const std::vector<std::shared_ptr<IAPIRegion>>& GetAPIRegions(int type) const = 0; // 4
    virtual std::shared_ptr<np::IStateInstance>
    CreateStateInstance(const std::vector<np::StateSourceEntry>& entries,
                        const np::StateSchema& schema) = 0;                                              // 5
    virtual std::vector<uint8_t> SerializeStateInstance(np::IStateInstance* instance, uint64_t tag) = 0; // 6
    virtual const std::vector<std::shared_ptr<IAPICall>>& GetAPICalls(int list) = 0;                     // 7
    virtual const std::string& GetObjectName(uint64_t handle) const = 0;                                 // 8
    virtual std::string GetSystemInformation() const = 0;                                                // 9
    virtual ~IDXFrameFile() = default;                                                                   // 10
};

} // namespace vastel
