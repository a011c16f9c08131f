// vastel::IAPIRegion: a span of frame calls (an erg, a render-target span, a list run...) and its parameters.
#pragma once

#include <cstdint>
#include <vector>

#include "vastel/Variant.h"

namespace vastel
{

// APIRegionParameters::Kind, and what each fills.
enum APIRegionParameterKind : uint32_t
{
    // Values[0..3]: vertex count, instance count, start vertex, start instance.
    kParametersDraw = 0,
    // Values[0..4]: index count, instance count, start index, base vertex (signed), start instance.
    kParametersIndexedDraw = 1,
    // Resources only (an indirect execution that draws nothing).
    kParametersOtherIndirect = 2,
    // Resources only.
    kParametersBarriers = 3,
    // Ids[0] descriptor heap, Ids[1] offset in the heap, Ids[2] resource of an unordered-access clear.
    kParametersClear = 4,
    // Ids[0] source, Ids[1] destination, Values[4] source and Values[5] destination subresource.
    kParametersCopy = 5,
};

// The decoded arguments of an erg call, 56 bytes, by Kind (APIRegionParameterKind).
struct APIRegionParameters
{
    uint32_t Kind = 0;
    uint32_t Zero = 0;
    union
    {
        uint32_t Values[6];
        uint64_t Ids[3] = {};
    };
    std::vector<uint64_t> Resources; // barrier resources; argument and count buffers of ExecuteIndirect
};
static_assert(sizeof(APIRegionParameters) == 56);

class IAPIRegion
{
public:
    virtual uint64_t Index() const = 0;                                               // 0
    virtual uint64_t ObjectId() const = 0;                                            // 1
    virtual uint64_t FirstCall() const = 0;                                           // 2
    virtual uint64_t LastCall() const = 0;                                            // 3
    virtual const Qor::CVariantSimpleFlavor& FindObject(uint64_t objectId) const = 0; // 4
    virtual int Kind() const = 0;                                                     // 5
    virtual const char* Name() const = 0;                                             // 6
    virtual const APIRegionParameters* Parameters() const = 0;                        // 7
    virtual ~IAPIRegion() = default;                                                  // 8
};

// Region types of IDXFrameFile::GetAPIRegions.
enum APIRegionType : int
{
    kRegionErg = 2,
    kRegionRenderTargetSpan = 3,
    kRegionCommandListRun = 5,
    kRegionPipelineSpan = 6,
    kRegionSubmission = 12,
};

} // namespace vastel
