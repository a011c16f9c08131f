// IAPICall: one recorded call as the host's API log sees it; virtual slot order is the contract.
#pragma once

#include <cstdint>
#include <vector>

#include "vastel/CallParam.h"

// Pure interface that gives a host read-only access to one recorded call, with every getter const
// and object parameters read one at a time by index.
class IAPICall
{
public:
    // The slot numbers count declarations, not vtable entries: under the Itanium C++ ABI a virtual
    // destructor takes two entries, so Category, slot 1, sits at entry 2.
    virtual ~IAPICall() = default;                                          // 0
    virtual int Category() const = 0;                                       // 1
    virtual const char* Name() const = 0;                                   // 2
    virtual int InterfaceIndex() const = 0;                                 // 3
    virtual const std::vector<CallParam>* Arguments() const = 0;            // 4
    virtual int Status() const = 0;                                         // 5: 2 a failed HRESULT, else 0
    virtual int Reserved6() const = 0;                                      // 6
    // Bounds the index of the three getters below: with a count of 2, pass 0 or 1.
    virtual int ObjectParameterCount() const = 0;                           // 7
    virtual const char* ObjectParameterName(uint64_t index) const = 0;      // 8
    virtual int ObjectParameterKind(uint64_t index) const = 0;              // 9
    virtual const uint64_t* ObjectParameterValue(uint64_t index) const = 0; // 10
    virtual int Reserved11() const = 0;                                     // 11
    virtual bool IsCategoryFromPrimaryMap() const = 0;                      // 12
};
