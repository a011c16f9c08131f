// A JSON document written as it is visited: objects and arrays opened and closed in order, each piece (a
// call, a region, a shader) one small value of the JSON library, in the form its dump(2) gives a whole tree.
#pragma once

#include "Escape.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace inspector
{

class JsonStream
{
public:
    using Json = nlohmann::ordered_json;

    explicit JsonStream(std::ostream& out)
        : m_out(out), m_serializer(nlohmann::detail::output_adapter<char, std::string>(m_piece), ' ',
                                   nlohmann::detail::error_handler_t::replace)
    {
    }

    // An object or array as the document itself, as an array's element, or as an object's member.
    void BeginObject() { Open('{', '}'); }
    void BeginArray() { Open('[', ']'); }
    void BeginObject(const std::string& key)
    {
        Key(key);
        Push('{', '}');
    }
    void BeginArray(const std::string& key)
    {
        Key(key);
        Push('[', ']');
    }
    // An empty container closes as "{}" or "[]", as the library writes one; the document ends with a line.
    void End()
    {
        const Level level = m_levels.back();
        m_levels.pop_back();
        if (level.members)
            NewLine();
        m_out << level.closer;
        if (m_levels.empty())
            m_out << '\n';
    }

    void Field(const std::string& key, const Json& value)
    {
        Key(key);
        Write(value);
    }
    void Element(const Json& value)
    {
        Next();
        Write(value);
    }

private:
    struct Level
    {
        char closer;
        bool members;
    };

    void Open(char opener, char closer)
    {
        Next();
        Push(opener, closer);
    }
    void Push(char opener, char closer)
    {
        m_out << opener;
        m_levels.push_back({closer, false});
    }
    void NewLine() { m_out << '\n' << std::string(2 * m_levels.size(), ' '); }
    // Before a member: the comma after the one before it, then the member's own line.
    void Next()
    {
        if (m_levels.empty())
            return;
        if (m_levels.back().members)
            m_out << ',';
        m_levels.back().members = true;
        NewLine();
    }
    // A key of printable ASCII needs no escape; any other is written as the library writes it.
    void Key(const std::string& key)
    {
        Next();
        if (std::all_of(key.begin(), key.end(),
                        [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; }))
            m_out << '"' << key << "\": ";
        else
        {
            Write(Json(key));
            m_out << ": ";
        }
    }
    // The value at the depth it stands, what the library leaves raw escaped as the text view escapes it.
    void Write(const Json& value)
    {
        m_piece.clear();
        m_serializer.dump(value, true, false, 2, static_cast<unsigned>(2 * m_levels.size()));
        if (!MayNeedJsonEscapes(m_piece))
            m_out.write(m_piece.data(), static_cast<std::streamsize>(m_piece.size()));
        else
            m_out << EscapeControlsInJson(m_piece);
    }

    std::ostream& m_out;
    std::string m_piece;
    nlohmann::detail::serializer<Json> m_serializer;
    std::vector<Level> m_levels;
};

} // namespace inspector
