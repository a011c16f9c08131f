// The D3D compiler's entry points, as that compiler publishes them, and the blob parts this library asks for.
#pragma once

#include "shadertools/ComTypes.h"

namespace vastel::shadertools
{

// Describes the D3D compiler's functions as pointer types, so that they can be called through
// addresses held at run time, along with the argument values they take. An array of these macros
// ends with an entry whose Name is null, because the compile call receives no count. Results come
// back as ID3DBlob objects that the caller must release.
struct D3DShaderMacro
{
    const char* Name;
    const char* Definition;
};

using D3DCompileFn = HRESULT (*)(const void* srcData, size_t srcDataSize, const char* sourceName,
                                 const D3DShaderMacro* defines, void* include, const char* entryPoint,
                                 const char* target, UINT flags1, UINT flags2, ID3DBlob** code,
                                 ID3DBlob** errorMessages);
using D3DReflectFn = HRESULT (*)(const void* srcData, size_t srcDataSize, REFIID iid, void** reflector);
using D3DDisassembleFn = HRESULT (*)(const void* srcData, size_t srcDataSize, UINT flags,
                                     const char* comments, ID3DBlob** disassembly);
using D3DGetBlobPartFn = HRESULT (*)(const void* srcData, size_t srcDataSize, UINT part, UINT flags,
                                     ID3DBlob** part_);
using D3DCreateBlobFn = HRESULT (*)(size_t size, ID3DBlob** blob);

// D3D_BLOB_PART values.
enum D3DBlobPart : UINT
{
    kBlobInputSignature = 0,
    kBlobOutputSignature = 1,
    kBlobInputAndOutputSignature = 2,
    kBlobPatchConstantSignature = 3,
    kBlobAllSignatures = 4,
    kBlobDebugInfo = 5,
    kBlobLegacyShader = 6,
    kBlobXnaPrepassShader = 7,
    kBlobXnaShader = 8,
    // DebugInfoReader::Read asks for this part and passes its bytes to ReadProgramDatabase.
    kBlobPdb = 9,
    kBlobPrivateData = 10,
    kBlobRootSignature = 11,
    kBlobDebugName = 12,
};

} // namespace vastel::shadertools
