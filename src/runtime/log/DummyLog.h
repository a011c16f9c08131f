// The logger used when the host shares none: accepts nothing, registers nothing.
#pragma once

#include "vastel/LogInterface.h"

namespace Qor
{

class CDummyLog : public CLogInterface
{
public:
    CDummyLog& SetFolder(const std::string&) override { return *this; }
    CDummyLog& SetMaxFolderSize(uint64_t) override { return *this; }
    LogRecord* AcquireRecord(int*) override { return nullptr; }
    bool RegisterSource(const char*, const char*, const char*, const char*) override { return false; }
};

} // namespace Qor
