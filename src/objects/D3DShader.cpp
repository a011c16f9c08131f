// Shaders: plain value objects behind a table of getters.
#include "vastel/D3DShader.h"

namespace vastel
{

D3DShader::D3DShader(ShaderType type) : m_type(type) {}
D3DShader::D3DShader() = default;
D3DShader::D3DShader(const D3DShader& other) = default;
D3DShader& D3DShader::operator=(const D3DShader& other) = default;

// Moves leave the source empty, whatever the standard library does with moved-from members.
D3DShader::D3DShader(D3DShader&& other) noexcept
{
    *this = std::move(other);
}

D3DShader& D3DShader::operator=(D3DShader&& other) noexcept
{
    if (this != &other)
    {
        m_id = other.m_id;
        m_type = other.m_type;
        m_code = std::move(other.m_code);
        m_entryPoint = std::move(other.m_entryPoint);
        m_target = std::move(other.m_target);
        m_defines = std::move(other.m_defines);
        m_flags = other.m_flags;
        m_errorMessages = std::move(other.m_errorMessages);
        m_registerRanges = std::move(other.m_registerRanges);
        other.m_id = 0;
        other.m_type = ShaderType{};
        other.m_code.clear();
        other.m_entryPoint.clear();
        other.m_target.clear();
        other.m_defines.clear();
        other.m_flags = 0;
        other.m_errorMessages.clear();
        other.m_registerRanges.clear();
    }
    return *this;
}

D3DShader::~D3DShader() = default;

uint64_t D3DShader::Id() const
{
    return m_id;
}
ShaderType D3DShader::Type() const
{
    return m_type;
}
const D3DShader::CodeMap& D3DShader::Code() const
{
    return m_code;
}
const std::string& D3DShader::EntryPoint() const
{
    return m_entryPoint;
}
const std::string& D3DShader::Target() const
{
    return m_target;
}
const std::string& D3DShader::ErrorMessages() const
{
    return m_errorMessages;
}
const std::vector<ShaderMacro>& D3DShader::Defines() const
{
    return m_defines;
}
uint32_t D3DShader::Flags1() const
{
    return m_flags;
}
const std::vector<ShaderRegisterDescription>& D3DShader::RegisterRanges() const
{
    return m_registerRanges;
}

uint64_t& D3DShader::Id()
{
    return m_id;
}
D3DShader::CodeMap& D3DShader::Code()
{
    return m_code;
}
std::string& D3DShader::EntryPoint()
{
    return m_entryPoint;
}
std::string& D3DShader::Target()
{
    return m_target;
}
std::string& D3DShader::ErrorMessages()
{
    return m_errorMessages;
}
std::vector<ShaderMacro>& D3DShader::Defines()
{
    return m_defines;
}
uint32_t& D3DShader::Flags1()
{
    return m_flags;
}
std::vector<ShaderRegisterDescription>& D3DShader::RegisterRanges()
{
    return m_registerRanges;
}

} // namespace vastel
