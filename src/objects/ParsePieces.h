// A parse's result in immutable shared pieces, one per root parameter that the bound shaders use, and the
// recent pieces that later parses (of any list given the same sharing) find again by what they read.
#pragma once

#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

#include "vastel/D3D12CommandList.h"

namespace vastel
{

using ParseResult = D3D12GraphicsCommandList::ParseResult;
using ParseReader = D3D12GraphicsCommandList::ParseReader;
using ParseSharing = D3D12GraphicsCommandList::ParseSharing;

// What one root argument, or one block of a table's descriptors, adds to each list.
struct ParsePart
{
    std::vector<ShaderDescriptor> Descriptors;
    std::vector<D3D12GraphicsCommandList::RootParameter::View> RootParameters;
    std::vector<ShaderParameter> ShaderParameters;
};

// A list made from the parts on its first ask, on any thread; or the one part's list when only one holds
// any, so nothing is copied.
template <typename T> struct MadeOnAsk
{
    mutable std::once_flag Once;
    mutable const std::vector<T>* List = nullptr;
    mutable std::vector<T> Made;
};

// The three lists a host is handed, each made on its first ask.
struct MadeLists
{
    template <typename T> const MadeOnAsk<T>& Of() const
    {
        if constexpr (std::is_same_v<T, ShaderDescriptor>)
            return Descriptors;
        else if constexpr (std::is_same_v<T, ShaderParameter>)
            return ShaderParameters;
        else
            return RootParameters;
    }
    MadeOnAsk<ShaderDescriptor> Descriptors;
    MadeOnAsk<D3D12GraphicsCommandList::RootParameter::View> RootParameters;
    MadeOnAsk<ShaderParameter> ShaderParameters;
};

// One root parameter's share: a root argument's one part, or a table's parts in the order the walk finds
// them.
struct ParsePiece
{
    std::vector<std::shared_ptr<const ParsePart>> Parts;

    template <typename T> const std::vector<T>& List(std::vector<T> ParsePart::*member) const;

private:
    MadeLists m_made;
};

// The pieces of one parse in root-parameter order; snapshots share it.
struct D3D12GraphicsCommandList::ParseResult
{
    std::vector<std::shared_ptr<const ParsePiece>> Pieces;

    // Calls visit for each entry of the member's lists, in the order of the list a host is handed.
    template <typename T, typename Visit> void ForEach(std::vector<T> ParsePart::*member, Visit&& visit) const
    {
        for (const auto& piece : Pieces)
            for (const auto& part : piece->Parts)
                for (const T& entry : (*part).*member)
                    visit(entry);
    }
    template <typename T> size_t Count(std::vector<T> ParsePart::*member) const
    {
        size_t count = 0;
        for (const auto& piece : Pieces)
            for (const auto& part : piece->Parts)
                count += ((*part).*member).size();
        return count;
    }
    // The whole list, made when first asked for.
    template <typename T> const std::vector<T>& List(std::vector<T> ParsePart::*member) const;

private:
    MadeLists m_made;
};

// The library's own readers read a list's parse piece by piece.
struct D3D12GraphicsCommandList::ParseReader
{
    static const ParseResult& Of(const D3D12GraphicsCommandList& list) { return *list.m_parsed; }
};

// The recent parse results and what each piece read, kept within a bound; the replay gives one to every
// list of a frame, so draws that come back to a state, and lists that bind the same table, find theirs.
// Used on the replay's thread only.
class D3D12GraphicsCommandList::ParseSharing
{
public:
    ParseSharing();
    ~ParseSharing();
    ParseSharing(const ParseSharing&) = delete;
    ParseSharing& operator=(const ParseSharing&) = delete;

    struct Recent;
    Recent& Held() { return *m_recent; }

private:
    std::unique_ptr<Recent> m_recent;
};

template <typename T> const std::vector<T>& EmptyList()
{
    static const std::vector<T> empty;
    return empty;
}

template <typename T> const std::vector<T>& ParsePiece::List(std::vector<T> ParsePart::*member) const
{
    const MadeOnAsk<T>& made = m_made.Of<T>();
    std::call_once(made.Once,
                   [&]
                   {
                       const std::vector<T>* only = &EmptyList<T>();
                       size_t holding = 0;
                       size_t total = 0;
                       for (const auto& part : Parts)
                           if (const std::vector<T>& list = (*part).*member; !list.empty())
                           {
                               only = &list;
                               ++holding;
                               total += list.size();
                           }
                       if (holding > 1)
                       {
                           made.Made.reserve(total);
                           for (const auto& part : Parts)
                               made.Made.insert(made.Made.end(), ((*part).*member).begin(),
                                                ((*part).*member).end());
                           only = &made.Made;
                       }
                       made.List = only;
                   });
    return *made.List;
}

template <typename T> const std::vector<T>& ParseResult::List(std::vector<T> ParsePart::*member) const
{
    const MadeOnAsk<T>& made = m_made.Of<T>();
    std::call_once(made.Once,
                   [&]
                   {
                       const ParsePiece* only = nullptr;
                       size_t holding = 0;
                       for (const auto& piece : Pieces)
                           for (const auto& part : piece->Parts)
                               if (!((*part).*member).empty())
                               {
                                   ++holding;
                                   only = piece.get();
                                   break;
                               }
                       if (holding == 0)
                           made.List = &EmptyList<T>();
                       else if (holding == 1)
                           made.List = &only->List(member);
                       else
                       {
                           made.Made.reserve(Count(member));
                           ForEach(member, [&](const T& entry) { made.Made.push_back(entry); });
                           made.List = &made.Made;
                       }
                   });
    return *made.List;
}

} // namespace vastel
