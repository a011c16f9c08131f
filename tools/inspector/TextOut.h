// The text view's output: pieces gathered in a buffer and handed to the stream in large writes, without a
// stream's checks and conversions for each piece.
#pragma once

#include <charconv>
#include <concepts>
#include <ostream>
#include <string>
#include <string_view>

namespace inspector
{

class TextOut
{
public:
    explicit TextOut(std::ostream& out) : m_out(out) { m_buffer.reserve(kFlushAt + 4096); }
    ~TextOut() { Flush(); }
    TextOut(const TextOut&) = delete;
    TextOut& operator=(const TextOut&) = delete;

    TextOut& operator<<(std::string_view text)
    {
        m_buffer.append(text);
        return Written();
    }
    TextOut& operator<<(const char* text) { return *this << std::string_view(text); }
    TextOut& operator<<(const std::string& text) { return *this << std::string_view(text); }
    // A character, and integers in decimal as a stream writes them; nothing else converts to these.
    template <typename C>
    requires std::same_as<C, char> TextOut& operator<<(C c)
    {
        m_buffer.push_back(c);
        return Written();
    }
    // Integers of two bytes or more; the character types, which a stream writes as characters, are not these.
    template <std::integral N>
    requires(sizeof(N) > 1 && !std::same_as<N, bool> && !std::same_as<N, wchar_t> &&
             !std::same_as<N, char16_t> && !std::same_as<N, char32_t>) TextOut&
    operator<<(N value)
    {
        char text[24];
        return *this << std::string_view(text, std::to_chars(text, text + sizeof text, value).ptr - text);
    }
    void write(const char* text, size_t size) { *this << std::string_view(text, size); }

    // Everything written so far, handed to the stream.
    void Flush()
    {
        if (m_buffer.empty())
            return;
        m_out.write(m_buffer.data(), static_cast<std::streamsize>(m_buffer.size()));
        m_buffer.clear();
    }

private:
    static constexpr size_t kFlushAt = 1 << 16;

    TextOut& Written()
    {
        if (m_buffer.size() >= kFlushAt)
            Flush();
        return *this;
    }

    std::ostream& m_out;
    std::string m_buffer;
};

} // namespace inspector
