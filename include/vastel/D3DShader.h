// A shader the frame used: stage, code by language, compile options and the registers it declares.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vastel/DXObject.h"

// Languages under which a shader's code is kept.
enum class ShaderCodeLanguage : uint32_t
{
    Source = 4,
    Dxbc = 16,
    Dxil = 32,
    DescriptionText = 0x4000,
};

namespace Shader
{
struct SourceFile
{
    std::string Text;
    std::string FileName;
    uint8_t Flag = 0;
};
} // namespace Shader

struct ShaderMacro
{
    std::string Name;
    std::string Definition;
};

// ShaderRegisterDescription::Kind, with the register letter of each.
enum ShaderRegisterKind : uint32_t
{
    kShaderRegisterInvalid = 0,
    kShaderRegisterResource = 1,       // t
    kShaderRegisterUav = 2,            // u
    kShaderRegisterConstantBuffer = 3, // b
    kShaderRegisterTargetOutput = 4,   // o: a pixel shader's render-target output
    kShaderRegisterDepthOutput = 5,    // d: a pixel shader's depth or stencil-reference output
    kShaderRegisterVertexInput = 6,    // v: a vertex shader's input
    kShaderRegisterSampler = 7,        // s
};

// One register range a shader declares.
struct ShaderRegisterDescription
{
    uint32_t Kind = kShaderRegisterInvalid; // ShaderRegisterKind

    uint8_t FirstFlag = 0;
    uint8_t SecondFlag = 0;
    uint32_t BaseRegister = 0;
    uint32_t RegisterSpace = 0;
    // Constant buffers: size in 16-byte rows, rounded up; 1 for every other kind.
    uint32_t ConstantBufferSize = 1;
    // 0 means unbounded.
    uint32_t RegisterCount = 0;
};

namespace vastel
{

// No base class and no virtual destructor: the host calls the nine getters through their table.
// The shaders a pipeline state points to (VS() to GS(), CS()) are the replay's cache, one per bytecode: they
// live as long as the frame file, not as long as a pipeline state a host keeps.
// The replay's shaders make their disassembly listing on demand (DeferListing): the frame file keeps the
// listings of all its shaders within one budget and makes one again from the bytecode when it is asked for
// after the budget released it. The const Code() gives the whole map, listing and all, and keeps that listing
// in this shader for as long as the shader lives, since the host holds a reference into the map; the frame
// file's own queries read the code through CodeFiles, which leaves the map as it is. A listing that cannot
// be made (memory ran out) is never answered as an empty text: the const Code() then answers an empty map,
// which no shader of the replay has, and the next call tries again.
class VASTEL_API D3DShader final
{
public:
    using CodeMap = std::unordered_map<ShaderCodeLanguage, std::vector<Shader::SourceFile>>;

    // Makes a shader's listing on demand; the frame file gives each of its shaders one. Used on any thread.
    class VASTEL_API ListingSource
    {
    public:
        virtual ~ListingSource();
        // The listing, the same text at every call; its bytes live as long as the pointer (the frame file's
        // keeps a large one in pages of its own, which go back to the system when it is released). Throws
        // what allocation throws.
        virtual std::shared_ptr<const std::string_view> Get() const = 0;
        // Its size, without making it.
        virtual uint64_t Size() const = 0;
    };

    explicit D3DShader(ShaderType type);
    D3DShader();
    D3DShader(const D3DShader& other);
    D3DShader& operator=(const D3DShader& other);
    D3DShader(D3DShader&& other) noexcept;
    D3DShader& operator=(D3DShader&& other) noexcept;
    ~D3DShader();

    virtual uint64_t Id() const;
    virtual ShaderType Type() const;
    virtual const CodeMap& Code() const;
    virtual const std::string& EntryPoint() const;
    virtual const std::string& Target() const;
    virtual const std::string& ErrorMessages() const;
    virtual const std::vector<ShaderMacro>& Defines() const;
    virtual uint32_t Flags1() const;
    virtual const std::vector<ShaderRegisterDescription>& RegisterRanges() const;

    uint64_t& Id();
    CodeMap& Code();
    std::string& EntryPoint();
    std::string& Target();
    std::string& ErrorMessages();
    std::vector<ShaderMacro>& Defines();
    uint32_t& Flags1();
    std::vector<ShaderRegisterDescription>& RegisterRanges();

    // The first source file under `language` (one is added when there is none) stands for the listing,
    // which is made on demand: the map holds it with an empty text (as the mutable Code() shows it) until the
    // const Code() is first asked. The frame file defers only a listing that holds more than zeros, so that
    // its size says whether the shader has one; an empty one, or one of nothing but its terminator, it holds
    // as it is.
    void DeferListing(ShaderCodeLanguage language, std::shared_ptr<const ListingSource> listing);
    // The files under a language as the const Code() gives them, without keeping a listing made on demand in
    // this shader; false, with the files left as they were, when the language is absent. Throws what
    // making the listing throws (std::bad_alloc), the files then unspecified.
    bool CodeFiles(ShaderCodeLanguage language, std::vector<Shader::SourceFile>& files) const;
    // What the files under a language hold, read without making a listing.
    struct CodeSummary
    {
        bool present = false;      // the language is in the map
        bool holdsText = false;    // a file holds text
        bool holdsListing = false; // a file holds text beyond terminating zeros
        uint32_t files = 0;
    };
    CodeSummary SummarizeCode(ShaderCodeLanguage language) const;

private:
    // Puts the listing made on demand in the map, once; false when it could not be made this time.
    bool _PlaceListing() const noexcept;

    uint64_t m_id = 0;
    ShaderType m_type{};
    // Changed by a const call only where the listing made on demand goes, once, under m_listingLock.
    mutable CodeMap m_code;
    std::string m_entryPoint;
    std::string m_target;
    std::vector<ShaderMacro> m_defines;
    uint32_t m_flags = 0;
    std::string m_errorMessages;
    std::vector<ShaderRegisterDescription> m_registerRanges;
    // The listing made on demand, its language, and whether m_code holds it by now (after which the map
    // no longer changes from a const call). The lock orders placing it against the calls that read m_code
    // for the frame file and against copies.
    std::shared_ptr<const ListingSource> m_listing;
    ShaderCodeLanguage m_listingLanguage{};
    mutable std::atomic<bool> m_listingPlaced{false};
    mutable std::mutex m_listingLock;
};

} // namespace vastel
