// A frame of eight large buffers with initial bytes and six bytes of them that a host keeps: for what a
// kept view holds once its frame file closes.
#pragma once

#include <cstdint>
#include <string>

namespace kept_data
{

// Eight buffers 0x20 to 0x27 of `span` initial bytes each, of their own or all the same, a six-byte buffer
// 0x28 whose bytes lie amid those of 0x23, and a draw (the frame's one erg) whose index buffer is six bytes
// amid 0x23, as a capture description.
inline std::string EightBuffersFrame(uint64_t span, bool shared)
{
    std::string text = "api D3D12\npre-frame-1\n";
    auto buffer = [&](uint64_t id, uint64_t width, uint64_t offset)
    {
        text += "call ID3D12Device::CreateCommittedResource { _self: 1 _ppvresource: " + std::to_string(id) +
                " _pheapproperties { _type { safe: D3D12_HEAP_TYPE_UPLOAD } } _pdesc { _dimension { safe: "
                "D3D12_RESOURCE_DIMENSION_BUFFER } _width: " +
                std::to_string(width) + " _height: 1 _depthorarraysize: 1 _miplevels: 1 } }\n" +
                "initial-state { resource: " + std::to_string(id) + " offset: " + std::to_string(offset) +
                " size: " + std::to_string(width) + " initial_state: 0 state: 0 }\n";
    };
    for (uint64_t i = 0; i < 8; ++i)
        buffer(0x20 + i, span, shared ? 0 : i * span);
    buffer(0x28, 6, (shared ? 0 : 3 * span) + span / 2);
    const std::string list = "call ID3D12GraphicsCommandList::";
    const std::string self = " { _self: 0x30 ";
    return text + "initial-data fill " + std::to_string(8 * span) + " 7\n" +
           "call ID3D12Device::CreateCommandList { _self: 1 _type { safe: D3D12_COMMAND_LIST_TYPE_DIRECT } "
           "_ppcommandlist: 0x30 }\npayload back-buffer 0\n" +
           list + "IASetIndexBuffer" + self +
           "_pview { _bufferlocation { _resource: 0x23 _offset: " + std::to_string(span / 2) +
           " } _sizeinbytes: 6 _format { safe: DXGI_FORMAT_R16_UINT } } }\n" + list + "DrawIndexedInstanced" +
           self + "_indexcountperinstance: 3 _instancecount: 1 }\n" + list + "Close" + self + "}\nend\n";
}

} // namespace kept_data
