// Shaders: plain value objects behind a table of getters, their listing made on demand.
#include "vastel/D3DShader.h"

#include "runtime/log/Log.h"

#include <algorithm>
#include <exception>

namespace vastel
{

D3DShader::D3DShader(ShaderType type) : m_type(type) {}
D3DShader::D3DShader() = default;

D3DShader::D3DShader(const D3DShader& other)
{
    *this = other;
}

// Placing a listing changes the source's map: the copy is taken under the source's lock.
D3DShader& D3DShader::operator=(const D3DShader& other)
{
    if (this == &other)
        return *this;
    const std::scoped_lock lock(m_listingLock, other.m_listingLock);
    m_id = other.m_id;
    m_type = other.m_type;
    m_code = other.m_code;
    m_entryPoint = other.m_entryPoint;
    m_target = other.m_target;
    m_defines = other.m_defines;
    m_flags = other.m_flags;
    m_errorMessages = other.m_errorMessages;
    m_registerRanges = other.m_registerRanges;
    m_listing = other.m_listing;
    m_listingLanguage = other.m_listingLanguage;
    m_listingPlaced.store(other.m_listingPlaced.load(std::memory_order_relaxed), std::memory_order_release);
    return *this;
}

// Moves leave the source empty, whatever the standard library does with moved-from members.
D3DShader::D3DShader(D3DShader&& other) noexcept
{
    *this = std::move(other);
}

D3DShader& D3DShader::operator=(D3DShader&& other) noexcept
{
    if (this != &other)
    {
        const std::scoped_lock lock(m_listingLock, other.m_listingLock);
        m_id = other.m_id;
        m_type = other.m_type;
        m_code = std::move(other.m_code);
        m_entryPoint = std::move(other.m_entryPoint);
        m_target = std::move(other.m_target);
        m_defines = std::move(other.m_defines);
        m_flags = other.m_flags;
        m_errorMessages = std::move(other.m_errorMessages);
        m_registerRanges = std::move(other.m_registerRanges);
        m_listing = std::move(other.m_listing);
        m_listingLanguage = other.m_listingLanguage;
        m_listingPlaced.store(other.m_listingPlaced.load(std::memory_order_relaxed),
                              std::memory_order_release);
        other.m_id = 0;
        other.m_type = ShaderType{};
        other.m_code.clear();
        other.m_entryPoint.clear();
        other.m_target.clear();
        other.m_defines.clear();
        other.m_flags = 0;
        other.m_errorMessages.clear();
        other.m_registerRanges.clear();
        other.m_listing.reset();
        other.m_listingLanguage = ShaderCodeLanguage{};
        other.m_listingPlaced.store(false, std::memory_order_release);
    }
    return *this;
}

D3DShader::~D3DShader() = default;

D3DShader::ListingSource::~ListingSource() = default;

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
    // The map that answers a listing that could not be made: it outlives every reference a host keeps.
    static const CodeMap kWithoutCode;
    if (m_listing && !m_listingPlaced.load(std::memory_order_acquire) && !_PlaceListing())
        return kWithoutCode;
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

void D3DShader::DeferListing(ShaderCodeLanguage language, std::shared_ptr<const ListingSource> listing)
{
    const std::lock_guard<std::mutex> lock(m_listingLock);
    auto& files = m_code[language];
    if (files.empty())
        files.emplace_back();
    files.front().Text.clear();
    m_listing = std::move(listing);
    m_listingLanguage = language;
    m_listingPlaced.store(!m_listing, std::memory_order_release);
}

bool D3DShader::_PlaceListing() const noexcept
{
    try
    {
        const std::lock_guard<std::mutex> lock(m_listingLock);
        if (m_listingPlaced.load(std::memory_order_relaxed))
            return true;
        // The mutable Code() may have taken the stand-in away: then the map stays as it was left.
        if (const auto found = m_code.find(m_listingLanguage);
            found != m_code.end() && !found->second.empty())
            found->second.front().Text = *m_listing->Get();
        m_listingPlaced.store(true, std::memory_order_release);
        return true;
    }
    catch (const std::exception& error)
    {
        // Out of memory: the listing stays out of the map, and the next call tries again. A log line that
        // cannot be made is lost.
        try
        {
            QOR_LOG_ERROR(std::string("a shader's listing could not be placed: ") + error.what());
        }
        catch (...)
        {
        }
        return false;
    }
}

bool D3DShader::CodeFiles(ShaderCodeLanguage language, std::vector<Shader::SourceFile>& files) const
{
    std::shared_ptr<const ListingSource> listing;
    {
        const std::lock_guard<std::mutex> lock(m_listingLock);
        const auto found = m_code.find(language);
        if (found == m_code.end())
            return false;
        files = found->second;
        if (m_listing && language == m_listingLanguage && !m_listingPlaced.load(std::memory_order_relaxed))
            listing = m_listing;
    }
    // Made outside this shader's lock: a listing made again takes a while.
    if (listing && !files.empty())
        files.front().Text = *listing->Get();
    return true;
}

D3DShader::CodeSummary D3DShader::SummarizeCode(ShaderCodeLanguage language) const
{
    const std::lock_guard<std::mutex> lock(m_listingLock);
    CodeSummary summary;
    const auto found = m_code.find(language);
    if (found == m_code.end())
        return summary;
    const std::vector<Shader::SourceFile>& files = found->second;
    summary.present = true;
    summary.files = static_cast<uint32_t>(std::min<size_t>(files.size(), UINT32_MAX));
    // A listing made on demand holds more than zeros (DeferListing's word), as its size says.
    if (m_listing && language == m_listingLanguage && !m_listingPlaced.load(std::memory_order_relaxed) &&
        !files.empty() && m_listing->Size() != 0)
        summary.holdsText = summary.holdsListing = true;
    for (const Shader::SourceFile& file : files)
    {
        summary.holdsText = summary.holdsText || !file.Text.empty();
        summary.holdsListing = summary.holdsListing || file.Text.find_first_not_of('\0') != std::string::npos;
    }
    return summary;
}

} // namespace vastel
