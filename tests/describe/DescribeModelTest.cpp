// The describer model against the call catalogue: every call is described or pending, and every row reads
// fields its call's message has.
#include "describe/DescribeModel.h"

#include "capture/CallInfo.h"
#include "capture/MessageFactory.h"
#include "capture/calls/CallTokens.h"

#include <google/protobuf/arena.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>

namespace
{

using namespace vastel::describe;

bool PendingApi(uint16_t api)
{
    return std::find(kPendingApis, kPendingApis + kPendingFolderCount, api) !=
           kPendingApis + kPendingFolderCount;
}

TEST(DescribeModel, EveryCatalogueCallIsDescribedOrPending)
{
    std::map<uint64_t, const DescribedCall*> rows;
    for (const auto& row : kDescribedCalls)
        EXPECT_TRUE(rows.emplace(row.token, &row).second) << "two rows for 0x" << std::hex << row.token;
    for (const uint64_t token : vastel::tokens::kAllCallTokens)
    {
        const bool described = rows.count(token) != 0;
        const bool pending = PendingApi(vastel::tokens::ApiOf(token));
        // A pending folder may be partly described; a folder off the list is described whole.
        EXPECT_TRUE(described || pending)
            << "0x" << std::hex << token << " " << vastel::FindCallInfo(token).display_name;
    }
    for (const auto& [token, row] : rows)
        EXPECT_NE(vastel::FindCallInfo(token).api, nullptr) << "0x" << std::hex << token << " is no call";
}

TEST(DescribeModel, EveryRowReadsFieldsOfItsMessage)
{
    google::protobuf::Arena arena;
    for (const auto& row : kDescribedCalls)
    {
        const auto* message = vastel::CreateCallMessage(row.token, &arena);
        ASSERT_NE(message, nullptr) << row.describer;
        std::istringstream fields(row.fields);
        std::string field;
        while (std::getline(fields, field, ','))
            EXPECT_NE(message->GetDescriptor()->FindFieldByName(field), nullptr)
                << row.describer << " reads " << field << ", which " << message->GetTypeName() << " lacks";
    }
}

} // namespace
