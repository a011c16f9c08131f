// The inspector run as a user runs it: hostile captures and shaders give a valid JSON document and a text
// without control bytes, files that are no capture are refused with their reason, and output that cannot
// be written is a failure.
#include "CallNames.h"
#include "CaptureDescription.h"
#include "CaptureTestSupport.h"
#include "DxbcAssembler.h"
#include "QuotedBytes.h"
#include "vastel/DXObject.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace
{

using Json = nlohmann::json;

struct Outcome
{
    int status = -1;
    std::string out;
    std::string err;
};

// The shell command that runs program with the arguments (each quoted), standard error into errPath.
std::string CommandLine(const std::vector<std::string>& arguments, const std::string& program,
                        const std::string& libraryPath, const std::string& errPath)
{
    std::string command =
        (libraryPath.empty() ? "" : "VASTEL_LIBRARY='" + libraryPath + "' ") + "'" + program + "'";
    for (const std::string& a : arguments)
        command += " '" + a + "'";
    return command + " 2>'" + errPath + "'";
}

int ExitStatus(int raw)
{
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the inspector (another copy of it when program is given, the library named by libraryPath) with
// the arguments (each quoted); standard error goes to a file of dir.
Outcome Inspect(const capture_test::ScratchDir& dir, const std::vector<std::string>& arguments,
                const std::string& program = VASTEL_INSPECT, const std::string& libraryPath = "")
{
    const std::string errPath = dir.File("stderr.txt");
    const std::string command = CommandLine(arguments, program, libraryPath, errPath);
    Outcome run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[65536];
    for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
        run.out.append(buffer, n);
    run.status = ExitStatus(pclose(pipe));
    run.err = ReadText(errPath);
    return run;
}

// Runs program with its standard output sent to the file or device named, or closed when none is
// (nothing is read back).
Outcome RunInto(const capture_test::ScratchDir& dir, const std::vector<std::string>& arguments,
                const std::string& output)
{
    const std::string errPath = dir.File("stderr.txt");
    Outcome run;
    const std::string redirect = output.empty() ? " >&-" : " >'" + output + "'";
    run.status =
        ExitStatus(std::system((CommandLine(arguments, VASTEL_INSPECT, "", errPath) + redirect).c_str()));
    run.err = ReadText(errPath);
    return run;
}

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(Inspector, CapturedTextsStayValidJsonAndNeverReachTheTerminalRaw)
{
    capture_test::ScratchDir dir;
    std::ifstream in(VASTEL_SAMPLE_DESCRIPTION);
    std::string description((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    description = Replace(description, R"(L"Back buffer 0\0")", R"(L"\x1b[2JEvil\0")");
    description = Replace(description, R"(\"os\": \"sample\")", "\\\"os\\\": \\\"\\x01\\xff\\xfe end\\\"");
    // U+009B is the one-character CSI of the C1 controls.
    description = Replace(description, R"(L"Depth buffer\0")", R"(L"\u009b2JEvil C1\0")");
    vastel::capture_writer::Options options;
    options.resolve_call = vastel::capture_writer::CatalogueResolver();
    const std::string path = dir.File("hostile.capture");
    ASSERT_EQ(vastel::capture_writer::WriteCapture(description, path, options), "");

    const Outcome json = Inspect(dir, {"--json", path});
    ASSERT_EQ(json.status, 0) << json.err;
    const Json document = Json::parse(json.out);
    EXPECT_EQ(document["status"], 0);
    EXPECT_EQ(document["system_information"].get<std::string>().substr(0, 20),
              "{\"os\": \"\x01\xEF\xBF\xBD\xEF\xBF\xBD end\"");
    EXPECT_NE(json.out.find("\\u001b[2JEvil"), std::string::npos);
    // The JSON escapes the C1 controls as the text does.
    EXPECT_EQ(json.out.find("\xC2\x9B"), std::string::npos);
    EXPECT_NE(json.out.find("\\u009b2JEvil C1"), std::string::npos);

    const Outcome text = Inspect(dir, {path});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(text.out.find('\x01'), std::string::npos);
    EXPECT_NE(text.out.find("\"\\u001b[2JEvil\""), std::string::npos);
    EXPECT_EQ(text.out.find("\xC2\x9B"), std::string::npos);
    EXPECT_NE(text.out.find("\"\\u009b2JEvil C1\""), std::string::npos);
    EXPECT_NE(text.out.find("\\u0001\\xff\\xfe end"), std::string::npos);
}

// A header naming an embedded block the file does not hold: the capture was read only partly, and the views
// show the bytes read of the block beside the size the header declares.
TEST(Inspector, AnEmbeddedBlockTheFileDoesNotHoldShowsWhatWasRead)
{
    capture_test::ScratchDir dir;
    const std::string path = dir.File("embedded.capture");
    vastel::capture_writer::Options options;
    options.resolve_call = vastel::capture_writer::CatalogueResolver();
    ASSERT_EQ(
        vastel::capture_writer::WriteCapture(
            "payload\ncall ID3D12GraphicsCommandList::DrawInstanced { _self: 0x10 }\nend\n", path, options),
        "");
    capture_test::PatchU64(path, 544, std::filesystem::file_size(path) + 100); // the block's offset
    capture_test::PatchU64(path, 552, 10);                                     // and size
    const Outcome text = Inspect(dir, {path});
    EXPECT_EQ(text.status, 5) << text.err;
    EXPECT_NE(
        text.out.find("\nembedded block: 10 bytes declared, 0 read (the file does not hold the block)\n"),
        std::string::npos)
        << text.out.substr(0, 400);
    const Outcome json = Inspect(dir, {"--json", path});
    ASSERT_TRUE(Json::accept(json.out)) << json.err;
    const Json document = Json::parse(json.out);
    EXPECT_EQ(document["header"]["embedded_block_size"], 10);
    EXPECT_EQ(document["embedded_data_size"], 0);
}

// The sample's draw as a pipeline view shows it, read from the JSON document: the bound render and depth
// targets with formats and the back-buffer mark, the buffers, and the erg queries' answers.
TEST(Inspector, TheSampleDrawShowsItsPipelineState)
{
    capture_test::ScratchDir dir;
    const Outcome run = Inspect(dir, {"--json", "--call", "16", VASTEL_SAMPLE_CAPTURE});
    ASSERT_EQ(run.status, 0) << run.err;
    const Json document = Json::parse(run.out);
    ASSERT_EQ(document["frame"].size(), 1u);
    const Json& erg = document["frame"][0]["erg"];
    EXPECT_EQ(erg["index"], 3);
    EXPECT_EQ(erg["pipeline"]["state"], "0x1202");
    std::map<std::string, Json> fields;
    for (const Json& binding : erg["pipeline"]["bindings"])
        fields[binding["field"].get<std::string>()] = binding["usages"];
    const Json& rtv = fields["RTVs"].at(0);
    EXPECT_EQ(rtv["resource"], "0x2001");
    EXPECT_EQ(rtv["format"], "R8G8B8A8_UNORM");
    EXPECT_EQ(rtv["back_buffer"], true);
    EXPECT_EQ(fields["DSVs"].at(0)["format"], "D32_FLOAT");
    EXPECT_EQ(fields["DSVs"].at(0)["back_buffer"], false);
    EXPECT_EQ(fields["IBVs"].at(0)["format"], "R16_UINT");
    EXPECT_EQ(fields["VBVs"].at(0)["stride"], 12);
    EXPECT_EQ(fields["GRS"].at(0)["resource"], "0x1201");
    ASSERT_EQ(fields["registers"].size(), 2u);
    EXPECT_EQ(fields["registers"][1]["resource"], "0x2006");
    ASSERT_EQ(erg["textures"].size(), 1u);
    EXPECT_EQ(erg["textures"][0]["format_name"], "R8G8B8A8_UNORM");
    ASSERT_EQ(erg["constant_buffers"].size(), 1u);
    EXPECT_EQ(erg["constant_buffers"][0]["resource"], "0x2005");
    ASSERT_EQ(erg["shaders"].size(), 3u);
    for (const Json& shader : erg["shaders"])
    {
        EXPECT_EQ(shader["language"], 16); // DXBC: the fixtures carry no source
        // The listing is in the shaders section, under the id the draw names.
        const Json& listed = document["shaders"].at(shader["id"].get<std::string>());
        EXPECT_EQ(listed["type"], shader["type"]);
        EXPECT_NE(listed["files"].at(0)["text"].get<std::string>().find("dcl_"), std::string::npos);
    }
}

// The rest of the pipeline state at the sample's draw, as the objects stand at that call: input
// assembler, rasterizer, output merger, root signature, each binding's root parameter and register, the
// constant buffer's words. Draw 0 is the frame's first draw, erg 3.
TEST(Inspector, TheSampleDrawShowsTheWholePipelineState)
{
    capture_test::ScratchDir dir;
    const Outcome run = Inspect(dir, {"--json", "--draw", "0", VASTEL_SAMPLE_CAPTURE});
    ASSERT_EQ(run.status, 0) << run.err;
    const Json document = Json::parse(run.out);
    ASSERT_FALSE(document["frame"].empty());
    const Json& call = document["frame"].back();
    EXPECT_EQ(call["index"], 16);
    EXPECT_EQ(call["capture_index"], 47); // after the 27 and 4 calls of the pre-frame lists
    const Json& erg = call["erg"];
    EXPECT_EQ(erg["index"], 3);
    EXPECT_EQ(erg["draw"], 0);
    const Json& state = erg["state"];
    const Json& ia = state["input_assembler"];
    EXPECT_EQ(ia["topology"], D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    ASSERT_EQ(ia["input_elements"].size(), 1u);
    EXPECT_EQ(ia["input_elements"][0]["semantic"], "POSITION");
    EXPECT_EQ(ia["input_elements"][0]["format_name"], "R32G32B32_FLOAT");
    EXPECT_EQ(ia["vertex_buffers"].at(0)["stride"], 12);
    EXPECT_EQ(ia["index_buffer"]["format"], DXGI_FORMAT_R16_UINT);
    const Json& rs = state["rasterizer"];
    EXPECT_EQ(rs["viewports"].at(0)["width"], 640.0);
    EXPECT_EQ(rs["scissors"].at(0)["bottom"], 360);
    EXPECT_EQ(rs["cull_mode"], D3D12_CULL_MODE_BACK);
    EXPECT_EQ(rs["depth_clip"], true);
    const Json& om = state["output_merger"];
    EXPECT_EQ(om["blend"].at(0)["write_mask"], "0xF");
    EXPECT_EQ(om["depth_stencil"]["depth_comparison"], D3D12_COMPARISON_FUNC_LESS);
    EXPECT_EQ(om["render_targets"].at(0)["width"], 640);
    EXPECT_EQ(om["render_targets"].at(0)["height"], 360);
    EXPECT_EQ(om["depth_target"]["pipeline_format_name"], "D32_FLOAT");
    const Json& signature = state["root_signature"];
    EXPECT_EQ(signature["id"], "0x1201");
    EXPECT_EQ(signature["parameters"].at(1)["visibility"], D3D12_SHADER_VISIBILITY_PIXEL);
    EXPECT_EQ(signature["parameters"].at(1)["ranges"].at(0)["type"], D3D12_DESCRIPTOR_RANGE_TYPE_SRV);
    std::map<std::string, Json> bindings;
    for (const Json& binding : state["shader_bindings"])
        bindings[binding["register"].get<std::string>()] = binding;
    EXPECT_EQ(bindings["b0"]["root_index"], 0);
    EXPECT_EQ(bindings["b0"]["resource"], "0x2005");
    EXPECT_EQ(bindings["t0"]["root_index"], 1);
    EXPECT_EQ(bindings["t0"]["visibility"], D3D12_SHADER_VISIBILITY_PIXEL);
    EXPECT_EQ(bindings["t0"]["resource"], "0x2006");
    const Json& buffer = erg["constant_buffers"].at(0);
    EXPECT_EQ(buffer["binding"]["register"], "b0");
    EXPECT_EQ(buffer["word_count"], 12); // the 48 bytes the shaders use
    EXPECT_EQ(buffer["words_hex"].at(0), "0x3F800000");
    EXPECT_EQ(buffer["words_float"].at(0), 1.0);
    // Each shader once, with the draws that use it.
    ASSERT_EQ(document["shaders"].size(), 3u);
    for (const auto& [id, shader] : document["shaders"].items())
        EXPECT_EQ(shader["draws"], Json::array({0})) << id;
}

// An install copied without the compiler stand-in: the inspector says that the shader tools could not be
// loaded and where they were looked for, and shows no shader's empty source as its listing.
TEST(Inspector, MissingShaderToolsAreNamedWithWhereTheyWereLookedFor)
{
    capture_test::ScratchDir dir;
    const std::string program = dir.File("vastel-inspect");
    std::filesystem::copy_file(VASTEL_INSPECT, program);
    const std::string expected = dir.File("libd3dcompiler_47.so");

    const Outcome json =
        Inspect(dir, {"--json", "--call", "16", VASTEL_SAMPLE_CAPTURE}, program, VASTEL_LIBRARY_PATH);
    ASSERT_EQ(json.status, 0) << json.err;
    const Json document = Json::parse(json.out);
    EXPECT_EQ(document["shader_tools"]["compiler_loaded"], false);
    EXPECT_EQ(document["shader_tools"]["looked_for"].at(0), expected);
    const Json& erg = document["frame"].at(0)["erg"];
    ASSERT_FALSE(erg["shaders"].empty());
    // Each is still named by its bytecode's language, not by the empty source file it carries.
    for (const Json& shader : erg["shaders"])
    {
        EXPECT_EQ(shader["has_listing"], false);
        EXPECT_EQ(shader["language"], 16) << shader;
        EXPECT_EQ(shader["language_name"], "DXBC");
    }
    for (const auto& [id, shader] : document["shaders"].items())
        EXPECT_EQ(shader["language"], 16) << id;
    EXPECT_NE(
        json.err.find("the shader tools could not be loaded (the D3D compiler module was looked for at " +
                      expected + ", "),
        std::string::npos)
        << json.err;

    const Outcome text = Inspect(dir, {"--call", "16", VASTEL_SAMPLE_CAPTURE}, program, VASTEL_LIBRARY_PATH);
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out.find("(source)"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("type 1 (vertex)  no listing: the shader tools could not be loaded\n"),
              std::string::npos)
        << text.out;
    EXPECT_NE(
        text.out.find("shader tools: not loaded; the D3D compiler module was looked for at:\n  " + expected),
        std::string::npos);
    EXPECT_NE(text.err.find("the shader tools could not be loaded"), std::string::npos) << text.err;

    // The shader view cannot work at all: it says why, as for a library that cannot be loaded.
    const Outcome shader = Inspect(dir, {"--shader", std::string(VASTEL_SHADER_DATA) + "/triangle_vs.dxbc"},
                                   program, VASTEL_LIBRARY_PATH);
    EXPECT_EQ(shader.status, 6);
    EXPECT_EQ(shader.out, "");
    EXPECT_NE(
        shader.err.find("the shader tools could not be loaded (the D3D compiler module was looked for at " +
                        expected + ", "),
        std::string::npos)
        << shader.err;

    // Beside it, as installed: loaded, and no word on standard error.
    const Outcome installed = Inspect(dir, {"--json", "--call", "16", VASTEL_SAMPLE_CAPTURE});
    ASSERT_EQ(installed.status, 0) << installed.err;
    EXPECT_EQ(installed.err, "");
    EXPECT_EQ(Json::parse(installed.out)["shader_tools"], Json({{"compiler_loaded", true}}));
}

// Each is refused before the library reads it: exit status 3 and the reason.
TEST(Inspector, FilesThatAreNoCaptureAreRefused)
{
    capture_test::ScratchDir dir;
    const std::vector<uint8_t> sample = capture_test::ReadAll(VASTEL_SAMPLE_CAPTURE);
    ASSERT_GT(sample.size(), 704u);
    std::vector<uint8_t> random(4096);
    uint64_t state = 0x243F6A8885A308D3ull;
    for (uint8_t& b : random)
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        b = static_cast<uint8_t>(state >> 56);
    }
    std::vector<uint8_t> text(800, 'a');
    std::vector<uint8_t> unknownId = sample;
    unknownId[0] = 0x34;
    unknownId[1] = 0x12;
    std::vector<uint8_t> otherName = sample;
    std::memcpy(otherName.data() + 272, "Direct3D 11", 12);
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"text", text, "API id 0x61616161 is none a capture is written with"},
        {"random", random, "is none a capture is written with"},
        {"unknown-id", unknownId, "API id 0x1234 is none"},
        {"other-name", otherName, "API id 0xD12 is Direct3D 12 but its API name is \"Direct3D 11\""},
    };
    for (const auto& c : cases)
    {
        const std::string path = dir.File(c.name);
        capture_test::WriteAll(path, c.bytes);
        for (const bool json : {false, true})
        {
            const Outcome run = json ? Inspect(dir, {"--json", path}) : Inspect(dir, {path});
            EXPECT_EQ(run.status, 3) << c.name;
            EXPECT_EQ(run.out, "") << c.name;
            EXPECT_NE(run.err.find("is not a capture: "), std::string::npos) << c.name << ": " << run.err;
            EXPECT_NE(run.err.find(c.reason), std::string::npos) << c.name << ": " << run.err;
        }
    }
}

// A file the library cannot open is named with the reason, in the text and JSON views alike.
TEST(Inspector, FilesThatCannotBeOpenedSayWhy)
{
    capture_test::ScratchDir dir;
    capture_test::WriteAll(dir.File("empty"), {});
    capture_test::WriteAll(dir.File("short"), std::vector<uint8_t>(100, 0x12));
    std::filesystem::create_directory(dir.File("folder"));
    const struct
    {
        std::string path;
        std::string reason;
    } cases[] = {
        {dir.File("missing"), "it is missing"},
        {dir.File("folder"), "it is a folder"},
        {dir.File("empty"), "it is empty"},
        {dir.File("short"), "it holds 100 bytes, fewer than the 704-byte header"},
        // Write-only for everyone, root included (a sysctl's owner bits bind root too).
        {"/proc/sys/vm/compact_memory", "it cannot be read (Permission denied)"},
    };
    for (const auto& c : cases)
        for (const bool json : {false, true})
        {
            const Outcome run = json ? Inspect(dir, {"--json", c.path}) : Inspect(dir, {c.path});
            EXPECT_EQ(run.status, 3) << c.path;
            EXPECT_EQ(run.out, "") << c.path;
            EXPECT_EQ(run.err, "vastel-inspect: cannot open " + c.path + " as a capture: " + c.reason + "\n");
        }
    // The shader view names the same reasons with the same status; a short file may still be bytecode.
    for (const auto& c : cases)
        for (const bool json : {false, true})
        {
            if (c.path == dir.File("short"))
                continue;
            const Outcome run =
                json ? Inspect(dir, {"--shader", "--json", c.path}) : Inspect(dir, {"--shader", c.path});
            EXPECT_EQ(run.status, 3) << c.path;
            EXPECT_EQ(run.out, "") << c.path;
            EXPECT_EQ(run.err, "vastel-inspect: cannot read " + c.path + ": " + c.reason + "\n");
        }
}

// A capture whose second token record does not parse: read only partly, and the replay skips its call.
constexpr const char* kPartlyReadable = R"(payload
call ID3D12GraphicsCommandList::Close { _self: 0x1302 }
bytes hex "01000000 08"
)";

std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The capture that is read only partly, written in dir; empty when it could not be written.
std::string WritePartlyReadable(const capture_test::ScratchDir& dir)
{
    const std::string path = dir.File("partly.capture");
    vastel::capture_writer::Options options;
    options.resolve_call = vastel::capture_writer::CatalogueResolver();
    const std::string error = vastel::capture_writer::WriteCapture(kPartlyReadable, path, options);
    EXPECT_EQ(error, "");
    return error.empty() ? path : "";
}

// The library's log lines land in the folder named (made by the inspector, however deep), in one closed
// file per run; the partial read says where they are.
TEST(Inspector, TheLogFolderNamedKeepsTheLibrarysLogLines)
{
    capture_test::ScratchDir dir;
    const std::string path = WritePartlyReadable(dir);
    ASSERT_FALSE(path.empty());
    const std::string folder = dir.File("logs/of/the/library");

    for (const bool json : {false, true})
    {
        const Outcome run = json ? Inspect(dir, {"--log-folder", folder, "--json", path})
                                 : Inspect(dir, {path, "--log-folder", folder});
        EXPECT_EQ(run.status, 5) << run.err;
        EXPECT_NE(run.err.find("; the library's log lines are in " + folder + "\n"), std::string::npos)
            << run.err;
        if (json)
        {
            EXPECT_EQ(Json::parse(run.out)["log_folder"], folder);
        }
    }
    // Made for the user alone, as the library takes only such a folder.
    EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::owner_all);
    std::vector<std::string> logs;
    for (const std::string& name : FolderEntries(folder))
        if (name.size() > 4 && name.substr(name.size() - 4) == ".tsv")
            logs.push_back(name);
    ASSERT_EQ(logs.size(), 2u) << "one log file per run";
    for (const std::string& name : logs)
    {
        EXPECT_EQ(name.find(".last."), std::string::npos) << name << " was left open";
        std::ifstream in(folder + "/" + name);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text.rfind("location\tfunction\tcomponent\tkind\tthread\ttimestamp\tmessage\n", 0), 0u)
            << text;
        EXPECT_NE(text.find("\tQor\tERROR\t"), std::string::npos) << text;
    }

    // Without the flag nothing is kept, and the user is told how to keep it.
    const Outcome plain = Inspect(dir, {"--json", path});
    EXPECT_EQ(plain.status, 5);
    EXPECT_NE(plain.err.find("; run with --log-folder DIR to keep the library's log lines\n"),
              std::string::npos)
        << plain.err;
    EXPECT_TRUE(Json::parse(plain.out)["log_folder"].is_null());
    EXPECT_EQ(FolderEntries(folder).size(), logs.size() + 1) << "the filter file and the two logs only";
}

// On a disk where nothing can be written (here no file may grow at all), the library says that its log lines
// could not be written, and the inspector does not say they are in the folder.
TEST(Inspector, LogLinesThatCouldNotBeWrittenAreNotClaimed)
{
    capture_test::ScratchDir dir;
    const std::string path = WritePartlyReadable(dir);
    ASSERT_FALSE(path.empty());
    const std::string folder = dir.File("logs");
    // Standard error comes back through the pipe (a file could not take it either), the document is dropped.
    const std::string command = "sh -c \"trap '' XFSZ; ulimit -f 0; exec '" + std::string(VASTEL_INSPECT) +
                                "' '" + path + "' --log-folder '" + folder + "' 2>&1 >/dev/null\"";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string err;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
        err.append(buffer, n);
    EXPECT_EQ(ExitStatus(pclose(pipe)), 5) << err;
    EXPECT_NE(err.find("vastel: log lines could not be written in the log folder " + folder + "/: "),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("; the library's log lines could not all be written in " + folder + "\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("the library's log lines are in"), std::string::npos) << err;
}

// A log folder that cannot be, or that the mode would not use, is refused before anything is read.
TEST(Inspector, UnusableLogFoldersAreRefused)
{
    capture_test::ScratchDir dir;
    const std::string file = dir.File("a-file");
    capture_test::WriteAll(file, {1, 2, 3});
    const std::string shader = std::string(VASTEL_SHADER_DATA) + "/triangle_vs.dxbc";
    const struct
    {
        std::vector<std::string> arguments;
        std::string reason;
    } cases[] = {
        {{VASTEL_SAMPLE_CAPTURE, "--log-folder"}, "--log-folder needs a folder"},
        {{"--log-folder", "", VASTEL_SAMPLE_CAPTURE}, "--log-folder needs a folder"},
        {{"--log-folder", "a", "--log-folder", "b", VASTEL_SAMPLE_CAPTURE}, "--log-folder is given twice"},
        {{"--shader", "--log-folder", dir.File("logs"), shader}, "--log-folder does not go with --shader"},
        {{"--log-folder", file, VASTEL_SAMPLE_CAPTURE}, "cannot keep the library's log lines in " + file},
        {{"--log-folder", file + "/below", VASTEL_SAMPLE_CAPTURE}, "cannot keep the library's log lines in"},
        // A folder that exists but takes no file, even for root (who passes every permission bit).
        {{"--log-folder", "/proc", VASTEL_SAMPLE_CAPTURE},
         "cannot keep the library's log lines in /proc: no file can be made in it ("},
    };
    for (const auto& c : cases)
    {
        const Outcome run = Inspect(dir, c.arguments);
        EXPECT_EQ(run.status, 2) << c.reason;
        EXPECT_EQ(run.out, "") << c.reason;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << c.reason << ": " << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("logs")));
}

using testsupport::Quoted;

// A dispatch shows its root signature, root constants and the shader's bindings, without the graphics
// stages; its shader (bytecode that reads b0) is listed once as the compute stage.
TEST(Inspector, ADispatchShowsItsRootConstants)
{
    capture_test::ScratchDir dir;
    const std::vector<uint8_t> shader =
        capture_test::ReadAll(std::string(VASTEL_SHADER_DATA) + "/primitive_point_list_gs.dxbc");
    const std::string list = "call ID3D12GraphicsCommandList::";
    const std::string description =
        "api D3D12\npre-frame-1\n"
        "call ID3D12Device::CreateCommandList { _self: 1 _type { safe: D3D12_COMMAND_LIST_TYPE_DIRECT } "
        "_ppcommandlist: 0x30 }\n"
        "call ID3D12Device::CreateRootSignature { _self: 1 _ppvrootsignature: 0x52 _numrootparameters: 1 "
        "_prootparameters { _parametertype { safe: D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS } "
        "_shadervisibility { safe: D3D12_SHADER_VISIBILITY_ALL } _constants { _shaderregister: 0 "
        "_num32bitvalues: 8 } } }\n"
        "call ID3D12Device::CreateComputePipelineState { _self: 1 _pppipelinestate: 0x42 _pdesc { "
        "_prootsignature: 0x52 _cs { _pshaderbytecode: " +
        Quoted(shader) + " _bytecodelength: " + std::to_string(shader.size()) + " } } }\npayload\n" + list +
        "SetComputeRootSignature { _self: 0x30 _prootsignature: 0x52 }\n" + list +
        "SetPipelineState { _self: 0x30 _ppipelinestate: 0x42 }\n" + list +
        "SetComputeRoot32BitConstants { _self: 0x30 _rootparameterindex: 0 _num32bitvaluestoset: 2 "
        "_destoffsetin32bitvalues: 0 _psrcdata: \"\\000\\000\\200\\077\\002\\000\\000\\000\" }\n" +
        list +
        "Dispatch { _self: 0x30 _threadgroupcountx: 1 _threadgroupcounty: 1 _threadgroupcountz: 1 }\nend\n";
    vastel::capture_writer::Options options;
    options.resolve_call = vastel::capture_writer::CatalogueResolver();
    const std::string path = dir.File("dispatch.capture");
    ASSERT_EQ(vastel::capture_writer::WriteCapture(description, path, options), "");

    const Outcome text = Inspect(dir, {"--draw", "0", path});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("    dispatch 0, erg 0 "), std::string::npos) << text.out;
    const Outcome json = Inspect(dir, {"--json", "--draw", "0", path});
    ASSERT_EQ(json.status, 0) << json.err;
    const Json document = Json::parse(json.out);
    const Json& erg = document["frame"].back()["erg"];
    EXPECT_EQ(erg["draw"], 0);
    const Json& state = erg["state"];
    EXPECT_FALSE(state.contains("input_assembler"));
    EXPECT_EQ(state["root_signature"]["id"], "0x52");
    EXPECT_EQ(state["root_signature"]["parameters"].at(0)["values"], 8);
    const Json& binding = state["shader_bindings"].at(0);
    EXPECT_EQ(binding["register"], "b0");
    EXPECT_EQ(binding["kind"], 1); // root constants
    EXPECT_EQ(binding["values"].size(), 8u);
    EXPECT_EQ(binding["values"][1], "0x00000002");
    const Json& argument = state["root_arguments"].at(0);
    EXPECT_EQ(argument["values"].size(), 8u);
    EXPECT_EQ(argument["values"][0], "0x3F800000");
    // The constant buffer the shader reads is the root constants: their values are its words.
    const Json& buffer = erg["constant_buffers"].at(0);
    EXPECT_EQ(buffer["resource"], "0x0");
    EXPECT_EQ(buffer["words_float"].at(0), 1.0);
    EXPECT_EQ(buffer["words_hex"].at(1), "0x00000002");
    ASSERT_EQ(erg["shaders"].size(), 1u);
    const Json& listed = document["shaders"].at(erg["shaders"][0]["id"].get<std::string>());
    EXPECT_EQ(listed["type"], 10); // compute
    EXPECT_EQ(listed["draws"], Json::array({0}));
}

// Captured counts past what their arrays hold, or past the API's limits, and a buffer view past its
// resource's contents: the draw's state is shown cut to what is there, never read beyond it.
TEST(Inspector, TheDrawStateShowsOnlyWhatTheCaptureHolds)
{
    capture_test::ScratchDir dir;
    std::ifstream in(VASTEL_SAMPLE_DESCRIPTION);
    std::string description((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"_numelements: 1", "_numelements: 100000"},
             {"_independentblendenable: 0", "_independentblendenable: 1"},
             {"_numrendertargets: 1", "_numrendertargets: 200"},
             {"_numviewports: 1", "_numviewports: 100000"},
             {"_rootparameterindex: 0\n  _bufferlocation { _resource: 0x2005 _offset: 0",
              "_rootparameterindex: 0\n  _bufferlocation { _resource: 0x2005 _offset: 4096"}})
        description = Replace(description, from, to);
    vastel::capture_writer::Options options;
    options.resolve_call = vastel::capture_writer::CatalogueResolver();
    const std::string path = dir.File("counts.capture");
    ASSERT_EQ(vastel::capture_writer::WriteCapture(description, path, options), "");

    const Outcome text = Inspect(dir, {"--draw", "0", path});
    EXPECT_EQ(text.status, 0) << text.err;
    const Outcome json = Inspect(dir, {"--json", "--draw", "0", path});
    ASSERT_EQ(json.status, 0) << json.err;
    const Json document = Json::parse(json.out);
    const Json& erg = document["frame"].back()["erg"];
    const Json& state = erg["state"];
    EXPECT_LE(state["input_assembler"]["input_elements"].size(), 1u);
    EXPECT_LE(state["output_merger"]["blend"].size(), 8u);
    EXPECT_LE(state["rasterizer"]["viewports"].size(), 16u);
    const Json& buffer = erg["constant_buffers"].at(0);
    EXPECT_EQ(buffer["words_hex"], Json::array());
}

// The capture a frame description makes, written into dir under name.
std::string WriteCaptureOf(const capture_test::ScratchDir& dir, const std::string& description,
                           const char* name)
{
    vastel::capture_writer::Options options;
    options.resolve_call = vastel::capture_writer::CatalogueResolver();
    const std::string path = dir.File(name);
    EXPECT_EQ(vastel::capture_writer::WriteCapture(description, path, options), "");
    return path;
}

// A key of an object, or null when it has none.
Json Field(const Json& object, const char* key)
{
    return object.contains(key) ? object[key] : Json();
}

// Every `<field>_name` of a document is a name or null, never an empty text.
void ExpectNamesOrNull(const Json& node, const std::string& where, std::vector<std::string>& empty)
{
    if (node.is_object())
        for (const auto& [key, value] : node.items())
        {
            if (key.size() > 5 && key.ends_with("_name") && !(value.is_null() || value.is_string()))
                empty.push_back(where + "/" + key + " is neither a text nor null");
            else if (key.ends_with("_name") && value.is_string() && value.get<std::string>().empty())
                empty.push_back(where + "/" + key);
            ExpectNamesOrNull(value, where + "/" + key, empty);
        }
    else if (node.is_array())
        for (size_t i = 0; i < node.size(); ++i)
            ExpectNamesOrNull(node[i], where + "/" + std::to_string(i), empty);
}

// A name beside every number the views name, in the text and the JSON alike, and one form where a number
// has none: the name key is there, null.
TEST(Inspector, EveryNamedNumberHasItsNameKeyOrNull)
{
    capture_test::ScratchDir dir;
    const Outcome sample = Inspect(dir, {"--json", VASTEL_SAMPLE_CAPTURE});
    ASSERT_EQ(sample.status, 0) << sample.err;
    const Json document = Json::parse(sample.out);
    std::vector<std::string> empty;
    ExpectNamesOrNull(document, "", empty);
    EXPECT_EQ(empty, std::vector<std::string>{});
    for (const auto& [type, regions] : document["regions"].items())
        for (const Json& region : regions)
            EXPECT_TRUE(region.contains("kind_name")) << "region type " << type << ": " << region.dump();
    for (const Json& call : document["frame"])
        EXPECT_TRUE(call.contains("this_name")) << call["name"];
    const Json& draw = document["frame"][16]["erg"];
    ASSERT_EQ(draw["kind"], 1);
    EXPECT_EQ(Field(draw["textures"].at(0), "usage_name"), "read");
    const Json& stencil = draw["state"]["output_merger"]["depth_stencil"]["front"];
    EXPECT_EQ(stencil["fail"], 0);
    EXPECT_TRUE(Field(stencil, "fail_name").is_null());

    for (const char* file : {"triangle_vs.dxbc", "triangle_ps.dxbc"})
    {
        SCOPED_TRACE(file);
        const std::string path = std::string(VASTEL_SHADER_DATA) + "/" + file;
        const Outcome json = Inspect(dir, {"--shader", "--json", path});
        ASSERT_EQ(json.status, 0) << json.err;
        const Json shader = Json::parse(json.out);
        empty.clear();
        ExpectNamesOrNull(shader, "", empty);
        EXPECT_EQ(empty, std::vector<std::string>{});
        const Json& reflection = shader["reflection"];
        for (const char* side : {"inputs", "outputs"})
            for (const Json& element : reflection[side])
                EXPECT_TRUE(element.contains("system_value_name")) << element.dump();
        for (const Json& resource : reflection["resources"])
            EXPECT_TRUE(Field(resource, "type_name").is_string()) << resource.dump();
        ASSERT_FALSE(shader["bindings"].empty());
        for (const Json& binding : shader["bindings"])
            EXPECT_TRUE(Field(binding, "type_name").is_string()) << binding.dump();
    }
    const Outcome ps = Inspect(dir, {"--shader", std::string(VASTEL_SHADER_DATA) + "/triangle_ps.dxbc"});
    ASSERT_EQ(ps.status, 0) << ps.err;
    EXPECT_NE(ps.out.find("  type 4 (render-target output)  register 0"), std::string::npos) << ps.out;
}

// A root signature of 100 parameters, each given its argument: the library keeps the 64 a root signature
// can hold, and the draw view shows them as it shows descriptor ranges, with the count beside the list.
TEST(Inspector, RootParametersAndArgumentsAreCutToACap)
{
    capture_test::ScratchDir dir;
    std::ifstream in(VASTEL_SAMPLE_DESCRIPTION);
    std::string description((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string cbv = R"(  _prootparameters {
    _parametertype { safe: D3D12_ROOT_PARAMETER_TYPE_CBV }
    _shadervisibility { safe: D3D12_SHADER_VISIBILITY_ALL }
    _descriptor { _shaderregister: 0 _registerspace: 0 }
  }
)";
    std::string parameters, arguments;
    for (int i = 2; i < 100; ++i)
    {
        parameters += cbv;
        arguments += "call ID3D12GraphicsCommandList::SetGraphicsRootConstantBufferView {\n  _self: 0x1302\n"
                     "  _rootparameterindex: " +
                     std::to_string(i) +
                     "\n  _bufferlocation { _resource: 0x2005 _offset: 0 _absolute: 0x7000020000 }\n}\n";
    }
    description = Replace(description, "_numrootparameters: 2", "_numrootparameters: 100");
    description = Replace(description, "  _numstaticsamplers: 0\n", parameters + "  _numstaticsamplers: 0\n");
    description = Replace(description, "call ID3D12GraphicsCommandList::IASetPrimitiveTopology",
                          arguments + "call ID3D12GraphicsCommandList::IASetPrimitiveTopology");
    const std::string path = WriteCaptureOf(dir, description, "parameters.capture");

    const Outcome json = Inspect(dir, {"--json", "--draw", "0", path});
    ASSERT_EQ(json.status, 0) << json.err;
    const Json document = Json::parse(json.out);
    const Json& state = document["frame"].back()["erg"]["state"];
    EXPECT_EQ(Field(state["root_signature"], "parameter_count"), 64);
    EXPECT_EQ(state["root_signature"]["parameters"].size(), 64u);
    EXPECT_EQ(Field(state, "root_argument_count"), 64);
    EXPECT_EQ(state["root_arguments"].size(), 64u);
    // The other lists of the erg carry their counts too.
    const Json& erg = document["frame"].back()["erg"];
    EXPECT_EQ(Field(erg, "texture_count"), erg["textures"].size());
    EXPECT_EQ(Field(erg, "constant_buffer_count"), erg["constant_buffers"].size());
    EXPECT_EQ(Field(erg["geometry"], "vertex_buffer_count"), erg["geometry"]["vertex_buffers"].size());
    for (const Json& binding : erg["pipeline"]["bindings"])
        EXPECT_EQ(Field(binding, "usage_count"), binding["usages"].size()) << binding["field"];
    const Outcome text = Inspect(dir, {"--draw", "0", path});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find(": 64 parameters\n"), std::string::npos);
    EXPECT_NE(text.out.find("      root arguments: 64\n"), std::string::npos);
}

// A shader whose listing the shader tools refuse (its buffer definitions would list past their size
// limit) but whose reflection they read: a chain of eight structure types of six members each.
std::vector<uint8_t> ShaderWithARefusedListing()
{
    using namespace shadertools_test;
    static const TypeDesc float4{1, 3, 1, 4, 0, "", {}};
    static std::vector<TypeDesc> types;
    types.clear();
    types.reserve(8);
    const TypeDesc* below = &float4;
    uint32_t size = 16;
    for (int level = 1; level <= 8; ++level)
    {
        TypeDesc& t = types.emplace_back(TypeDesc{5, 0, 1, 1, 0, "Level" + std::to_string(level), {}});
        for (uint32_t m = 0; m < 6; ++m)
            t.members.push_back({"m" + std::to_string(m), below, m * size});
        below = &t;
        size *= 6;
    }
    const std::vector<BufferDesc> buffers = {{"cbGraph", 0, 16, {{"g_graph", 0, 16, 2, below}}}};
    const std::vector<BindingDesc> bindings = {{"cbGraph", 0, 0, 0, 0, 2, 1, 0}};
    return Container({{"RDEF", ResourceDefinitions(0xFFFF0500, "test", buffers, bindings)},
                      {"SHEX", TokenBytes(Program(0x00000050, {Op(62, 1)}))}});
}

// Such a shader is shown with its reflection and the bindings read from it, and one line says why it has
// no listing; a draw that uses it says why too.
TEST(Inspector, AShaderWhoseListingIsRefusedIsShownWithoutIt)
{
    capture_test::ScratchDir dir;
    const std::vector<uint8_t> shader = ShaderWithARefusedListing();
    const std::string path = dir.File("refused.dxbc");
    capture_test::WriteAll(path, shader);

    const Outcome text = Inspect(dir, {"--shader", path});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.err, "");
    EXPECT_EQ(text.out.rfind("no listing: the shader tools read its reflection but refused its listing", 0),
              0u)
        << text.out;
    EXPECT_NE(text.out.find("  cbuffer cbGraph (16 bytes)\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("  type 3 (constant buffer)  register 2  space 0  size 1  count 1"),
              std::string::npos)
        << text.out;
    const Outcome json = Inspect(dir, {"--shader", "--json", path});
    ASSERT_EQ(json.status, 0) << json.err;
    const Json document = Json::parse(json.out);
    EXPECT_EQ(document["has_listing"], false);
    EXPECT_NE(document["no_listing_reason"].get<std::string>().find("size limit"), std::string::npos);
    EXPECT_EQ(document["listing"], "");
    EXPECT_EQ(document["reflection"]["constant_buffers"].at(0)["name"], "cbGraph");
    EXPECT_EQ(document["bindings"].size(), 1u);

    // The sample's pixel shader replaced by it.
    std::ifstream in(VASTEL_SAMPLE_DESCRIPTION);
    std::string description((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t ps = description.find("    _ps { _pshaderbytecode: \"");
    ASSERT_NE(ps, std::string::npos);
    const size_t start = description.find('"', ps), end = description.find('"', start + 1);
    description.replace(start, end + 1 - start, testsupport::Quoted(shader));
    const size_t length = description.find("_bytecodelength: ", end);
    ASSERT_NE(length, std::string::npos);
    description.replace(length, description.find_first_of(" }\n", length + 17) - length,
                        "_bytecodelength: " + std::to_string(shader.size()));
    const std::string capture = WriteCaptureOf(dir, description, "refused.capture");
    const Outcome draw = Inspect(dir, {"--json", "--draw", "0", capture});
    ASSERT_EQ(draw.status, 0) << draw.err;
    bool found = false;
    const Json drawDocument = Json::parse(draw.out);
    for (const Json& s : drawDocument["frame"].back()["erg"]["shaders"])
        if (s["type"] == 8)
        {
            found = true;
            EXPECT_EQ(s["has_listing"], false);
            EXPECT_NE(s["no_listing_reason"].get<std::string>().find("size limit"), std::string::npos);
        }
    EXPECT_TRUE(found);
    const Outcome drawText = Inspect(dir, {"--draw", "0", capture});
    ASSERT_EQ(drawText.status, 0) << drawText.err;
    EXPECT_NE(
        drawText.out.find("no listing: the capture carries no source and the shader tools gave no "
                          "disassembly (they give none of bytecode they cannot read, nor a listing that "
                          "would pass their size limit)"),
        std::string::npos);
}

// Inputs that are no regular file are refused before they are opened, with the reason, as a missing
// shader file is; a named pipe with no writer would otherwise keep the inspector waiting.
TEST(Inspector, InputsThatAreNoRegularFileAreRefusedWithTheReason)
{
    capture_test::ScratchDir dir;
    const std::string pipe = dir.File("pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string missing = dir.File("nosuch.bin");
    const struct
    {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{pipe},
         "vastel-inspect: cannot open " + pipe + " as a capture: it is a named pipe, not a regular file\n"},
        {{"--json", pipe},
         "vastel-inspect: cannot open " + pipe + " as a capture: it is a named pipe, not a regular file\n"},
        {{"--play", "0", pipe},
         "vastel-inspect: cannot open " + pipe + " as a capture: it is a named pipe, not a regular file\n"},
        {{"--shader", pipe},
         "vastel-inspect: cannot read " + pipe + ": it is a named pipe, not a regular file\n"},
        {{"--shader", missing}, "vastel-inspect: cannot read " + missing + ": it is missing\n"},
        {{"--shader", "--json", "/dev/null"},
         "vastel-inspect: cannot read /dev/null: it is a device, not a regular file\n"},
    };
    for (const auto& c : cases)
    {
        // A bound on the run, so that a wait for a writer fails the case instead of the suite.
        std::vector<std::string> arguments = {"10", VASTEL_INSPECT};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const Outcome run = Inspect(dir, arguments, "timeout");
        EXPECT_EQ(run.status, 3) << c.error;
        EXPECT_EQ(run.out, "") << c.error;
        EXPECT_EQ(run.err, c.error);
    }
}

// Damaged captures (the loader's kept fuzz inputs and mutations of the sample) and a shader whose file
// name is not UTF-8: whatever is printed on standard output is one valid document whose status is the
// exit status.
TEST(Inspector, HostileInputsGiveValidJsonWithTheExitStatus)
{
    capture_test::ScratchDir dir;
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::directory_iterator(VASTEL_FUZZ_REGRESSIONS))
        if (entry.is_regular_file() && entry.path().extension() != ".md")
            paths.push_back(entry.path().string());
    ASSERT_FALSE(paths.empty());
    const std::vector<uint8_t> sample = capture_test::ReadAll(VASTEL_SAMPLE_CAPTURE);
    uint64_t state = 0x9E3779B97F4A7C15ull;
    const auto next = [&state]
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int m = 0; m < 24; ++m)
    {
        std::vector<uint8_t> bytes = sample;
        for (int c = 1 + static_cast<int>(next() % 8); c > 0; --c)
            bytes[704 + next() % (bytes.size() - 704)] = static_cast<uint8_t>(next());
        paths.push_back(dir.File("mutated" + std::to_string(m) + ".capture"));
        capture_test::WriteAll(paths.back(), bytes);
    }
    for (const std::string& path : paths)
    {
        const Outcome run = Inspect(dir, {"--json", path});
        EXPECT_LT(run.status, 8) << path << ": " << run.err;
        if (run.out.empty())
            continue;
        ASSERT_TRUE(Json::accept(run.out)) << path;
        EXPECT_EQ(Json::parse(run.out)["status"], run.status) << path;
    }

    const std::string latin1 = dir.File("caf\xe9.dxbc");
    std::filesystem::copy_file(std::string(VASTEL_SHADER_DATA) + "/triangle_vs.dxbc", latin1);
    const Outcome shader = Inspect(dir, {"--shader", "--json", latin1});
    ASSERT_EQ(shader.status, 0) << shader.err;
    ASSERT_TRUE(Json::accept(shader.out));
    EXPECT_NE(Json::parse(shader.out)["file"].get<std::string>().find("caf\xEF\xBF\xBD.dxbc"),
              std::string::npos);
}

// Output that cannot be written (a full disk) is a failure in every mode: one line on standard error and
// the exit status of any other failure.
TEST(Inspector, OutputThatCannotBeWrittenFails)
{
    capture_test::ScratchDir dir;
    const std::string shader = std::string(VASTEL_SHADER_DATA) + "/triangle_vs.dxbc";
    const std::vector<std::vector<std::string>> modes = {
        {"--help"},
        {VASTEL_SAMPLE_CAPTURE},
        {"--json", VASTEL_SAMPLE_CAPTURE},
        {"--call", "16", VASTEL_SAMPLE_CAPTURE},
        {"--draw", "0", VASTEL_SAMPLE_CAPTURE},
        {"--region", "3", "--graph", VASTEL_SAMPLE_CAPTURE},
        {"--shader", shader},
        {"--shader", "--json", shader},
    };
    for (const std::vector<std::string>& arguments : modes)
    {
        const Outcome run = RunInto(dir, arguments, "/dev/full");
        EXPECT_EQ(run.status, 7) << arguments[0] << ": " << run.err;
        EXPECT_EQ(run.err, "vastel-inspect: cannot write standard output: No space left on device\n")
            << arguments[0];
    }
    // A usage error writes nothing to standard output, so it keeps its own status.
    const Outcome usage = RunInto(dir, {"--call", "x", VASTEL_SAMPLE_CAPTURE}, "/dev/full");
    EXPECT_EQ(usage.status, 2) << usage.err;

    // Standard output closed: a run that writes fails so; one with nothing to write (a usage error, a
    // missing file, a call the frame lacks) keeps its own status and its one line.
    const Outcome writes = RunInto(dir, {VASTEL_SAMPLE_CAPTURE}, "");
    EXPECT_EQ(writes.status, 7) << writes.err;
    EXPECT_EQ(writes.err, "vastel-inspect: cannot write standard output: Bad file descriptor\n");
    const struct
    {
        std::vector<std::string> arguments;
        int status;
        std::string line;
    } quiet[] = {
        {{"--call", "x", VASTEL_SAMPLE_CAPTURE}, 2, "--call needs a number, got 'x'"},
        {{dir.File("no-such.capture")}, 3, "it is missing"},
        {{"--call", "99", VASTEL_SAMPLE_CAPTURE}, 2, "no frame call 99"},
        {{"--shader", dir.File("no-such.dxbc")}, 3, "it is missing"},
    };
    for (const auto& q : quiet)
    {
        const Outcome run = RunInto(dir, q.arguments, "");
        EXPECT_EQ(run.status, q.status) << q.arguments[0] << ": " << run.err;
        EXPECT_NE(run.err.find(q.line), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

// The usage-graph notifications go to the temporary folder TMPDIR names, never onto a standard descriptor
// that is closed, and a file there that cannot take them (here one past the file size limit) is named
// with the reason.
TEST(Inspector, TheGraphNotificationsKeepToTheirOwnFile)
{
    capture_test::ScratchDir dir;
    const std::string graph[] = {"--graph", "--region", "3", VASTEL_SAMPLE_CAPTURE};
    // Standard input and output closed: the only failure is the output's, in one line.
    const std::string errPath = dir.File("stderr.txt");
    const int closed = ExitStatus(std::system(
        (CommandLine({std::begin(graph), std::end(graph)}, VASTEL_INSPECT, "", errPath) + " <&- >&-")
            .c_str()));
    EXPECT_EQ(closed, 7);
    EXPECT_EQ(ReadText(errPath), "vastel-inspect: cannot write standard output: Bad file descriptor\n");

    // A limit of 1 KiB on the size of any file the run writes (the signal it raises is ignored, so the
    // write fails instead); its error file stays below it.
    const std::string folder = dir.File("temporary");
    std::filesystem::create_directory(folder);
    std::vector<std::string> arguments = {"TMPDIR=" + folder, "sh", "-c",
                                          "trap \"\" XFSZ; ulimit -f 2; exec \"$0\" \"$@\"", VASTEL_INSPECT};
    arguments.insert(arguments.end(), std::begin(graph), std::end(graph));
    const Outcome limited = Inspect(dir, arguments, "env");
    EXPECT_EQ(limited.status, 7) << limited.err;
    EXPECT_EQ(limited.err, "vastel-inspect: failed: the usage-graph notifications could not be kept in " +
                               folder + ": File too large\n");
    EXPECT_TRUE(FolderEntries(folder).empty()) << "the file has no name";
}

} // namespace

// Draws one after another whose state differs only in a viewport, then returns to the first: the text view
// shows each draw's own state, a zero and a negative zero apart.
TEST(Inspector, EachDrawShowsItsOwnStateWhereConsecutiveDrawsDiffer)
{
    capture_test::ScratchDir dir;
    std::ifstream in(VASTEL_SAMPLE_DESCRIPTION);
    std::string description((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string draw = "call ID3D12GraphicsCommandList::DrawIndexedInstanced {\n  _self: 0x1302\n"
                             "  _indexcountperinstance: 3\n  _instancecount: 1\n  _startindexlocation: 0\n"
                             "  _basevertexlocation: 0\n  _startinstancelocation: 0\n}\n";
    const auto viewport = [](const char* x)
    {
        return std::string("call ID3D12GraphicsCommandList::RSSetViewports {\n  _self: 0x1302\n"
                           "  _numviewports: 1\n  _pviewports { _topleftx: ") +
               x + " _toplefty: 0 _width: 640 _height: 360 _mindepth: 0 _maxdepth: 1 }\n}\n";
    };
    const std::vector<const char*> xs = {"-0", "2.5", "2.5", "0"};
    std::string draws = draw;
    for (const char* x : xs)
        draws += viewport(x) + draw;
    description = Replace(description, draw, draws);
    const std::string path = WriteCaptureOf(dir, description, "viewports.capture");

    const Outcome text = Inspect(dir, {path});
    ASSERT_EQ(text.status, 0) << text.err;
    std::vector<std::string> shown;
    for (size_t at = text.out.find("        viewports: "); at != std::string::npos;
         at = text.out.find("        viewports: ", at + 1))
    {
        const size_t line = text.out.find('\n', at) + 1;
        shown.push_back(text.out.substr(line, text.out.find('\n', line) - line));
    }
    const std::string rest = "  y 0.0  width 640.0  height 360.0  depth 0.0..1.0";
    EXPECT_EQ(shown, (std::vector<std::string>{"          x 0.0" + rest, "          x -0.0" + rest,
                                               "          x 2.5" + rest, "          x 2.5" + rest,
                                               "          x 0.0" + rest}));
}
