// The committed schema files are exactly what the generator writes from the checked-in API model.
#include "FirstDifference.h"
#include "SchemaTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace
{

namespace fs = std::filesystem;

// Binary mode keeps line endings as stored, so CRLF against LF counts as a difference. A file that
// cannot be opened reads as empty text.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Names are relative to the schema root, so common.proto matches only there and
// "d3d12/common.proto" does not, while _manual may stand anywhere in the path.
bool IsHandWritten(const std::string& name)
{
    return name == "common.proto" || name.find("_manual") != std::string::npos;
}

TEST(SchemaRegeneration, CommittedFilesMatchTheModel)
{
    const fs::path source = schema_test::SourceDir();
    const fs::path out = fs::temp_directory_path() / ("vastel-schema-" + std::to_string(::getpid()));
    // A failing ASSERT below returns before the final remove_all, so a directory left under a
    // reused process id is cleared first; stale files in it would count as generated.
    fs::remove_all(out);
    const std::string command =
        std::string("\"") + VASTEL_PYTHON + "\" -B \"" + (source / "tools/gen/gen_schema.py").string() +
        "\" --model \"" + (source / "apimodel").string() + "\" --schema \"" +
        (source / "src/schema").string() + "\" --out \"" + out.string() + "\" > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    std::set<std::string> modelled;
    for (const auto& entry : fs::directory_iterator(source / "apimodel"))
    {
        if (entry.path().extension() == ".json")
            modelled.insert(entry.path().stem().string());
    }

    std::set<std::string> generated;
    for (const auto& entry : fs::recursive_directory_iterator(out))
    {
        if (!entry.is_regular_file())
            continue;
        // Relative with forward slashes, the form CommittedSchemaFiles returns, so the later
        // lookup in generated compares like with like.
        const std::string name = fs::relative(entry.path(), out).generic_string();
        generated.insert(name);
        const fs::path committed = source / "src/schema" / name;
        ASSERT_TRUE(fs::exists(committed)) << name << " is generated but not committed";
        EXPECT_EQ(
            testsupport::FirstDifference(ReadAll(entry.path()), ReadAll(committed), "generated", "committed"),
            "")
            << name << " differs from the model; run tools/gen/gen_schema.py";
    }

    std::vector<std::string> unmodelled;
    for (const auto& name : schema_test::CommittedSchemaFiles())
    {
        if (IsHandWritten(name))
            continue;
        // "d3d12/d3d12_structs.proto" gives "d3d12", which counts as modelled if
        // apimodel/d3d12.json exists. A name without a slash is kept whole, since substr accepts
        // npos.
        const std::string folder = name.substr(0, name.find('/'));
        if (modelled.count(folder) == 0)
        {
            unmodelled.push_back(name);
            continue;
        }
        EXPECT_EQ(generated.count(name), 1u) << name << " is committed but the model does not produce it";
    }
    fs::remove_all(out);
    // GTEST_SKIP returns from the test, so it follows the comparisons and the cleanup. Failures
    // already recorded still fail the test.
    if (!unmodelled.empty())
        GTEST_SKIP() << unmodelled.size()
                     << " committed files belong to folders without a model file (first: "
                     << unmodelled.front() << "); they were not compared";
}

} // namespace
