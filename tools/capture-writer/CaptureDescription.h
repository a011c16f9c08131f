// Writes a capture file from its readable description (records in protobuf text format).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vastel::capture_writer
{

// The call a name stands for: its token and the full name of its message type.
struct CallType
{
    uint64_t token = 0;
    std::string message_name;
};

// Resolves a call's display name ("ID3D12Device::CreateFence") or message type name.
using CallResolver = std::function<std::optional<CallType>(const std::string& name)>;

struct Options
{
    std::string base_folder; // where `file "..."` data is looked up
    CallResolver resolve_call;
};

// The description language, one directive after another (# starts a comment):
//   api D3D10|D3D11|D3D12|<kind>          header API (default D3D12)
//   version <n>                            header format version (default 258)
//   pre-frame-1 | pre-frame-2              section markers
//   payload [back-buffer <n>]              frame section with its back-buffer index
//   call <name> [{ text }]                 one call; name resolved through Options::resolve_call
//   record <token> <message type> [{ text }]  a token and a message of any type
//   token <token>                          a token record alone
//   message <message type> [{ text }]      a message record alone
//   initial-state { text }                 an InitialResourceState
//   initial-data <data>                    the initial resource data (one raw chunk)
//   system-information "<json>" | { text }
//   embedded-block <data>                  the opaque block, placed here
//   end                                    end of capture
//   bytes <data>                           bytes as they are (damaged captures only)
// <data> is one or more of: hex "0a 1b", text "escaped", file "path", fill <count> <byte>.
// A quoted text takes the escapes of protobuf text format: octal \101 (one to three digits), hex \x41 (one or
// two digits), \u00e9 and \U0001F600 (written as UTF-8), and \a \b \f \n \r \t \v \\ \' \" \?; any other
// escape is refused.
// Inside a { text } body, L"escaped" is a wide text: the UTF-8 text converted to its UTF-16LE code units
// (no terminating zero), which is how the schema's string fields carry LPCWSTR parameters and WCHAR arrays.
// Every fixture that sets such a field writes it this way. An LPCWSTR parameter is captured with its
// terminating zero unit, so it is written with \0: call ID3D12Object::SetName { _name: L"Buffer\0" }.
// Returns an empty text on success; "line N: reason" for a fault a line of the description holds (a zero
// byte among them: a description is text); or, the output left as it was, "cannot open PATH for writing:
// <errno text>". A description without any directive writes the header alone.
std::string WriteCapture(const std::string& description, const std::string& output_path,
                         const Options& options);

// Whether the description holds nothing but blanks and comments.
bool HoldsNoDirective(const std::string& description);

} // namespace vastel::capture_writer
