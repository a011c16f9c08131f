// vastel::DX12APICall: one recorded call with its name, category, object and argument tree.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture/FrameDataLoader.h"
#include "vastel/IAPICall.h"
#include "vastel/IAPIRegion.h"

namespace vastel
{

class MetaCommandTable;
struct CallInfo;

class DX12APICall final : public IAPICall
{
public:
    // record.message must not be null. region is the enclosing erg region and metaCommands the state
    // builder's table; both may be null (calls made without regions).
    DX12APICall(const CaptureCallRecord& record, uint64_t index, const IAPIRegion* region,
                const MetaCommandTable* metaCommands);
    // The same with the call's catalogue entry already found.
    DX12APICall(const CaptureCallRecord& record, uint64_t index, const IAPIRegion* region,
                const MetaCommandTable* metaCommands, const CallInfo& info);
    // The stand-in for a record without a message (its token has no known message type): named after its
    // token, category 28, no arguments and no object, so that every list keeps one object per index.
    static std::shared_ptr<DX12APICall> Unknown(uint64_t token);

    int Category() const override { return m_category; }
    const char* Name() const override { return m_ownName ? m_name.c_str() : m_catalogueName; }
    int InterfaceIndex() const override { return m_interfaceIndex; }
    const std::vector<CallParam>* Arguments() const override { return &m_arguments; }
    int Status() const override;
    int Reserved6() const override { return 0; }
    int ObjectParameterCount() const override { return 1; }
    const char* ObjectParameterName(uint64_t index) const override { return index == 0 ? "this" : ""; }
    int ObjectParameterKind(uint64_t index) const override { return index == 0 ? 10 : -1; }
    const uint64_t* ObjectParameterValue(uint64_t index) const override
    {
        return index == 0 ? &m_objectHandle : nullptr;
    }
    int Reserved11() const override { return 0; }
    bool IsCategoryFromPrimaryMap() const override { return m_primary; }

private:
    DX12APICall() = default;

    // The catalogue's static name, unless a suffix or a meta command's name made one of the call's own.
    const char* m_catalogueName = "";
    std::string m_name;
    bool m_ownName = false;
    int32_t m_interfaceIndex = 0;
    int32_t m_category = 0;
    bool m_primary = false;
    uint64_t m_objectHandle = 0;
    std::vector<CallParam> m_arguments;
};

} // namespace vastel
